// The settings orders of the team history: their tables and the functions that alone write
// them, run as the history's owner. Who acts is the database's session_user, and the functions
// check the table of moves and the four-eyes rule themselves, so that no client can forge a
// reviewer or skip a step; they chain each event exactly as history/order.cpp does.
#include <qb3fdz/order.h>
#include <qb3fdz/text.h>

#include <map>
#include <memory>
#include <span>

#include "history/identity.h"
#include "history/order_backend.h"
#include "history/order_chain.h"
#include "history/pq.h"
#include "history/server.h"
#include "platform/messages.h"

namespace qb3fdz::history {

namespace {

// Every name is qualified and each function fixes its search_path (pg_catalog first, pg_temp
// last): no one's own objects can stand in for the history's.
const char* const kOrderSchema[] = {
    "CREATE TABLE IF NOT EXISTS public.qb3fdz_orders ("
    " number text PRIMARY KEY, station text NOT NULL, recorder text NOT NULL, file text NOT NULL,"
    " record bytea NOT NULL, reason text NOT NULL)",
    "CREATE TABLE IF NOT EXISTS public.qb3fdz_order_events ("
    " id bigint PRIMARY KEY, number text NOT NULL REFERENCES public.qb3fdz_orders (number), state text NOT NULL,"
    " db_user text NOT NULL, host text NOT NULL, time text NOT NULL, comment text NOT NULL, version bigint,"
    " version_hash text NOT NULL DEFAULT '', hash text NOT NULL)",
    "CREATE INDEX IF NOT EXISTS qb3fdz_order_events_of_order ON public.qb3fdz_order_events (number, id)",
    // The head of the one chain of events: each new event locks it.
    "CREATE TABLE IF NOT EXISTS public.qb3fdz_order_chain ("
    " one boolean PRIMARY KEY DEFAULT true CHECK (one), last_id bigint NOT NULL DEFAULT 0,"
    " last_hash text NOT NULL DEFAULT '')",
    "INSERT INTO public.qb3fdz_order_chain (one) VALUES (true) ON CONFLICT DO NOTHING",
    // OrderDigest and EventHash of history/order.cpp, field for field.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_order_digest(number text, station text, recorder text, file text,"
    " record bytea, reason text) RETURNS text LANGUAGE sql IMMUTABLE AS $$"
    " SELECT pg_catalog.encode(pg_catalog.sha256("
    " public.qb3fdz_field(pg_catalog.convert_to('qb3fdz-order-1', 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(number, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(station, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(recorder, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(file, 'UTF8'))"
    " || public.qb3fdz_field(record)"
    " || public.qb3fdz_field(pg_catalog.convert_to(reason, 'UTF8'))), 'hex') $$",
    "CREATE OR REPLACE FUNCTION public.qb3fdz_order_event_hash(prev text, id bigint, digest text, state text,"
    " who text, host text, at text, comment text, version bigint, version_hash text) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS $$"
    " SELECT pg_catalog.encode(pg_catalog.sha256("
    " public.qb3fdz_field(pg_catalog.convert_to('qb3fdz-order-event-1', 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(prev, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(id::text, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(digest, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(state, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(who, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(host, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(at, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(comment, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(coalesce(version::text, ''), 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(version_hash, 'UTF8'))), 'hex') $$",
    // Appends an event of order p_number, by session_user, at the server's time, chained to
    // the last one. Only the functions below call it.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_order_event(p_number text, p_state text, p_comment text, p_host text,"
    " p_version bigint, p_version_hash text) RETURNS bigint"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$\n"
    "DECLARE c public.qb3fdz_order_chain%ROWTYPE; o public.qb3fdz_orders%ROWTYPE; at text; h text; n bigint;\n"
    "BEGIN\n"
    "  SELECT * INTO c FROM public.qb3fdz_order_chain k WHERE k.one FOR UPDATE;\n"
    "  SELECT * INTO o FROM public.qb3fdz_orders r WHERE r.number = p_number;\n"
    "  at := pg_catalog.to_char(pg_catalog.now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"');\n"
    "  n := c.last_id + 1;\n"
    "  h := public.qb3fdz_order_event_hash(c.last_hash, n, public.qb3fdz_order_digest(o.number, o.station,"
    " o.recorder, o.file, o.record, o.reason), p_state, session_user::text, coalesce(p_host, ''), at,"
    " coalesce(p_comment, ''), p_version, coalesce(p_version_hash, ''));\n"
    "  INSERT INTO public.qb3fdz_order_events (id, number, state, db_user, host, time, comment, version,"
    " version_hash, hash) VALUES (n, p_number, p_state, session_user, coalesce(p_host, ''), at,"
    " coalesce(p_comment, ''), p_version, coalesce(p_version_hash, ''), h);\n"
    "  UPDATE public.qb3fdz_order_chain k SET last_id = n, last_hash = h WHERE k.one;\n"
    "  RETURN n;\n"
    "END $fn$",
    // A new order and its draft event. The record is one settings record; its content was
    // checked by the program that proposes it.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_order_draft(p_number text, p_station text, p_recorder text,"
    " p_file text, p_record bytea, p_reason text, p_comment text, p_host text) RETURNS bigint"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$\n"
    "BEGIN\n"
    "  IF p_number IS NULL OR p_number !~ '^[A-Za-z0-9][A-Za-z0-9._-]{0,31}$' THEN\n"
    "    RAISE EXCEPTION '''%'' is not an order number: 1 to 32 letters, digits, ''-'', ''_'' or ''.''', p_number"
    " USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  IF coalesce(p_station, '') = '' OR coalesce(p_recorder, '') = '' OR p_file IS NULL OR p_reason IS NULL\n"
    "     OR p_record IS NULL OR pg_catalog.length(p_record) <> 6028 THEN\n"
    "    RAISE EXCEPTION 'order %: an order needs its station, its recorder, its file, its reason and one settings"
    " record of 6028 bytes', p_number USING ERRCODE = '22023';\n"
    "  END IF;\n"
    "  INSERT INTO public.qb3fdz_orders (number, station, recorder, file, record, reason)"
    " VALUES (p_number, p_station, p_recorder, p_file, p_record, p_reason) ON CONFLICT DO NOTHING;\n"
    "  IF NOT FOUND THEN\n"
    "    RAISE EXCEPTION 'order % exists already', p_number USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  RETURN public.qb3fdz_order_event(p_number, 'drafted', p_comment, p_host, NULL, NULL);\n"
    "END $fn$",
    // The order's current state, its drafter and its reviewer, with the order locked.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_order_lock(p_number text, OUT state text, OUT drafter text,"
    " OUT reviewer text, OUT station text, OUT recorder text, OUT record bytea)"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$\n"
    "#variable_conflict use_column\n"
    "BEGIN\n"
    "  SELECT r.station, r.recorder, r.record INTO station, recorder, record FROM public.qb3fdz_orders r"
    " WHERE r.number = p_number FOR UPDATE;\n"
    "  IF NOT FOUND THEN\n"
    "    RAISE EXCEPTION 'there is no order %', p_number USING ERRCODE = 'QB302';\n"
    "  END IF;\n"
    "  SELECT e.state INTO state FROM public.qb3fdz_order_events e WHERE e.number = p_number ORDER BY e.id DESC"
    " LIMIT 1;\n"
    "  SELECT e.db_user INTO drafter FROM public.qb3fdz_order_events e WHERE e.number = p_number"
    " AND e.state = 'drafted' ORDER BY e.id DESC LIMIT 1;\n"
    "  SELECT e.db_user INTO reviewer FROM public.qb3fdz_order_events e WHERE e.number = p_number"
    " AND e.state = 'reviewed' ORDER BY e.id DESC LIMIT 1;\n"
    "END $fn$",
    // Review, approval or voiding, by the table of moves and the four-eyes rule: review is
    // refused to the drafter, approval to the drafter and the reviewer.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_order_advance(p_number text, p_action text, p_comment text,"
    " p_host text) RETURNS bigint"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$\n"
    "DECLARE o record; me text := session_user; noun text; after text;\n"
    "BEGIN\n"
    "  noun := CASE p_action WHEN 'review' THEN 'review' WHEN 'approve' THEN 'approval' WHEN 'void' THEN 'voiding'"
    " END;\n"
    "  after := CASE p_action WHEN 'review' THEN 'reviewed' WHEN 'approve' THEN 'approved' WHEN 'void' THEN 'void'"
    " END;\n"
    "  IF noun IS NULL THEN\n"
    "    RAISE EXCEPTION 'order %: % is not review, approve or void', p_number, p_action USING ERRCODE = '22023';\n"
    "  END IF;\n"
    "  SELECT * INTO o FROM public.qb3fdz_order_lock(p_number);\n"
    "  IF NOT ((o.state = 'drafted' AND p_action IN ('review', 'void'))"
    " OR (o.state = 'reviewed' AND p_action IN ('approve', 'void')) OR (o.state = 'approved' AND p_action = 'void'))"
    " THEN\n"
    "    RAISE EXCEPTION 'order %: % refused to %: the order is %', p_number, noun, me, o.state"
    " USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  IF p_action IN ('review', 'approve') AND o.drafter = me THEN\n"
    "    RAISE EXCEPTION 'order %: % refused to %: % drafted the order', p_number, noun, me, me"
    " USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  IF p_action = 'approve' AND o.reviewer = me THEN\n"
    "    RAISE EXCEPTION 'order %: % refused to %: % reviewed the order', p_number, noun, me, me"
    " USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  RETURN public.qb3fdz_order_event(p_number, after, p_comment, p_host, NULL, NULL);\n"
    "END $fn$",
    // The execution: the version of the order's record appended to its recorder's chain (as
    // qb3fdz_append, whose arguments come first) and the executed event naming it, in one
    // transaction. Only an approved order, only its own record, only onto its recorder. Where
    // the head moved (number NULL), nothing is added and the caller counts again.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_order_execute(p_station text, p_recorder text, p_token text,"
    " p_expected bigint, p_file text, p_time text, p_user text, p_host text, p_origin text, p_host_text text,"
    " p_changed integer, p_content bytea, p_prior bytea, p_number text, p_comment text,"
    " OUT number bigint, OUT head bigint, OUT found_added boolean, OUT head_content bytea, OUT version_hash text)"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$\n"
    "#variable_conflict use_column\n"
    "DECLARE o record; a record;\n"
    "BEGIN\n"
    "  SELECT * INTO o FROM public.qb3fdz_order_lock(p_number);\n"
    "  IF o.state IS DISTINCT FROM 'approved' THEN\n"
    "    RAISE EXCEPTION 'order %: execution refused to %: the order is %', p_number, session_user, o.state"
    " USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  IF o.station IS DISTINCT FROM p_station OR o.recorder IS DISTINCT FROM p_recorder THEN\n"
    "    RAISE EXCEPTION 'order % is for % / %, not for % / %', p_number, o.station, o.recorder, p_station,"
    " p_recorder USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  IF o.record IS DISTINCT FROM p_content THEN\n"
    "    RAISE EXCEPTION 'order %: the settings written are not the order''s record', p_number"
    " USING ERRCODE = 'QB301';\n"
    "  END IF;\n"
    "  SELECT * INTO a FROM public.qb3fdz_append(p_station, p_recorder, p_token, p_expected, p_file, p_time, p_user,"
    " p_host, p_origin, p_host_text, p_changed, p_content, p_prior);\n"
    "  number := a.number; head := a.head; found_added := a.found_added; head_content := a.head_content;\n"
    "  IF a.number IS NULL THEN RETURN; END IF;\n"
    "  SELECT v.hash INTO version_hash FROM public.versions v WHERE v.station = p_station"
    " AND v.recorder = p_recorder AND v.number = a.number;\n"
    "  PERFORM public.qb3fdz_order_event(p_number, 'executed', p_comment, p_host, a.number, version_hash);\n"
    "END $fn$",
    "REVOKE ALL ON public.qb3fdz_orders, public.qb3fdz_order_events, public.qb3fdz_order_chain FROM PUBLIC",
    "REVOKE ALL ON FUNCTION public.qb3fdz_order_event(text, text, text, text, bigint, text),"
    " public.qb3fdz_order_lock(text), public.qb3fdz_order_draft(text, text, text, text, bytea, text, text, text),"
    " public.qb3fdz_order_advance(text, text, text, text),"
    " public.qb3fdz_order_execute(text, text, text, bigint, text, text, text, text, text, text, integer, bytea,"
    " bytea, text, text) FROM PUBLIC",
    "UPDATE public.qb3fdz_schema SET version = 2 WHERE version < 2",
};

// What the engineers' role may do with orders: read them, and act through the three functions.
const char* const kOrderGrantFunction =
    "CREATE FUNCTION pg_temp.qb3fdz_grant_orders(role text) RETURNS void LANGUAGE plpgsql AS $$ BEGIN\n"
    " EXECUTE format('REVOKE ALL ON public.qb3fdz_orders, public.qb3fdz_order_events, public.qb3fdz_order_chain"
    " FROM %I', role);\n"
    " EXECUTE format('GRANT SELECT ON public.qb3fdz_orders, public.qb3fdz_order_events, public.qb3fdz_order_chain"
    " TO %I', role);\n"
    " EXECUTE format('GRANT EXECUTE ON FUNCTION public.qb3fdz_order_draft(text, text, text, text, bytea, text, text,"
    " text), public.qb3fdz_order_advance(text, text, text, text), public.qb3fdz_order_execute(text, text, text,"
    " bigint, text, text, text, text, text, text, integer, bytea, bytea, text, text) TO %I', role);\n"
    "END $$";

}  // namespace

// The steps depend on their order: tables come before the functions that use them, the revokes
// after the functions exist, and the schema version last. They can be run again, since tables are
// made only if absent, functions are replaced and the chain's head row is inserted once. The
// functions qb3fdz_field and qb3fdz_append and the tables versions and qb3fdz_schema belong to the
// history itself and must be there already.
std::span<const char* const> OrderSchemaSteps() { return kOrderSchema; }
// The statement makes its function in pg_temp, so it exists only for the session that ran it and
// must be called with the role's name on the same connection. It revokes before it grants, which
// leaves the role with SELECT alone on the three tables even if it held more. The internal
// functions qb3fdz_order_event and qb3fdz_order_lock are not granted.
const char* OrderGrantFunction() { return kOrderGrantFunction; }

}  // namespace qb3fdz::history

namespace qb3fdz::order {

namespace pq = history::pq;

namespace {

// Keeps an oversized record from being sent: 6028 bytes arrive as they are, while 70000 arrive as
// NULL. It is a macro because it is joined to the string literals around it when compiled.
#define kBoundedRecord "CASE WHEN pg_catalog.length(record) <= 65536 THEN record END"

// Rows are read by position, so this sequence is a contract with ReadOrderRow and Verify: number
// is 0, the record 5, and the flag that the record is within the limit 6. A new column belongs at
// the end.
const char* const kOrderColumns = "number, station, recorder, file, reason, " kBoundedRecord
                                  ", pg_catalog.length(record) <= 65536";
// The number stands last, at index 9, outside what ReadEventRow reads. List and Verify take it
// from there to find the order an event belongs to.
const char* const kEventColumns = "id, state, db_user, host, time, comment, version, version_hash, hash, number";

// Starts from an empty order, so nothing of an earlier one remains, and leaves the events empty
// for the caller to add. Without withRecord the record stays empty too, which then does not mean
// that the order has none.
void ReadOrderRow(const pq::Result& r, int row, Order& o, bool withRecord) {
    o = Order{};
    o.number = r.Text(row, 0);
    o.recorder = {r.Text(row, 1), r.Text(row, 2)};
    o.file = r.Text(row, 3);
    o.reason = r.Text(row, 4);
    if (withRecord) o.record = r.Bytes(row, 5);
}

void ReadEventRow(const pq::Result& r, int row, Event& e) {
    e.id = r.Int(row, 0);
    // A state this program does not know is read as void. Void has no move out of it, so an order
    // whose last event is unknown here accepts no further step from MayApply.
    e.state = StateFromName(r.Text(row, 1)).value_or(State::Void);
    e.user = r.Text(row, 2);
    e.host = r.Text(row, 3);
    e.time = r.Text(row, 4);
    e.comment = r.Text(row, 5);
    // NULL becomes -1, which EventHash turns back into an empty field, just as the SQL hashes a
    // NULL version. Reading it as 0 would change the hash of every event that is not an execution.
    e.version = r.IsNull(row, 6) ? -1 : r.Int(row, 6);
    e.versionHash = r.Text(row, 7);
    e.hash = r.Text(row, 8);
}

// The server's refusal; a missing table or function means a history set up before orders.
std::string OrderServerError(const pq::Conn& conn) {
    std::string text = conn.Error();
    // These are PostgreSQL's codes for an undefined table and an undefined function. Other errors
    // are passed on in the server's own words.
    if (conn.SqlState() == "42P01" || conn.SqlState() == "42883")
        text += Tr(" (the team history holds no orders: its owner runs fdz setup-history again)");
    return text;
}

// Reads orders with plain SELECTs and writes them only through the SQL functions, over one
// connection that Query opens when first needed. The connection, the user's name and the rows kept
// by Verify are shared by the methods without a lock, so one object must not be used by two
// threads at once.
class ServerOrdersImpl final : public Store::Impl {
public:
    // The display form is made from the member, since the parameter has already been moved from.
    // This works because m_conninfo is declared before m_display and so is initialised first;
    // swapping the declarations would pass an unset string.
    explicit ServerOrdersImpl(std::string conninfo)
        : m_conninfo(std::move(conninfo)), m_display(pq::Display(m_conninfo)) {}

    bool Server() const override { return true; }
    const std::string& Database() const override { return m_display; }
    // Asks for session_user, the same name the SQL functions store and compare, not a name from
    // this machine. It is kept after the first success. On failure the result is empty, the error
    // is dropped and the next call asks again.
    std::string User() override {
        std::string error;
        pq::Result r;
        if (m_user.empty() && Query("SELECT session_user::text", {}, r, error) && r.Rows() == 1) m_user = r.Text(0, 0);
        return m_user;
    }

    // Neither the user nor the time is sent: the function takes session_user and the server's
    // clock. It refuses a malformed or existing number and a record that is not 6028 bytes long.
    // The order and its draft event are written by one statement, so a failure leaves neither
    // behind.
    bool Draft(const Order& order, const std::string& comment, std::string& error) override {
        pq::Result r;
        return Query("SELECT public.qb3fdz_order_draft($1, $2, $3, $4, $5, $6, $7, $8)",
                     {pq::Text(order.number), pq::Text(order.recorder.station), pq::Text(order.recorder.recorder),
                      pq::Text(order.file), pq::Bytes(order.record), pq::Text(order.reason), pq::Text(comment),
                      pq::Text(history::MachineName())},
                     r, error);
    }

    // The version arguments stay unnamed because no step taken here has a version: the function
    // writes NULL for review, approval and voiding.
    bool Advance(const std::string& number, Action action, const std::string& comment, std::string& error, long long,
                 const std::string&) override {
        if (action == Action::Execute) {
            // The version and its event are one step on the server: RecordExecution.
            error = "an order of the team history is executed with RecordExecution";
            return false;
        }
        // The refusal in this program's words first; the function decides.
        Order o;
        // Fetches the order with its events, which MayApply needs for the state and for the
        // earlier users. A number that does not exist ends here with its own message.
        if (!Get(number, o, error)) return false;
        const std::string me = User();
        // If the user's name could not be had, this verdict is passed over and the server's stands
        // alone. The server decides in any case, because the order may move after it was read:
        // when two users review at once, both can pass here, but the second waits for the row
        // lock, finds the order reviewed and is refused.
        if (const Verdict v = MayApply(o, action, me); !me.empty() && !v.allowed) {
            error = v.reason;
            return false;
        }
        pq::Result r;
        // The action's name is compared literally in the function, which knows 'review', 'approve'
        // and 'void'. Those names in kActions cannot change without the SQL.
        return Query("SELECT public.qb3fdz_order_advance($1, $2, $3, $4)",
                     {pq::Text(number), pq::Text(ActionName(action)), pq::Text(comment),
                      pq::Text(history::MachineName())},
                     r, error);
    }

    // Leaves out untouched until both queries have succeeded, so a failed call does not hand back
    // half an order.
    bool Get(const std::string& number, Order& out, std::string& error) override {
        pq::Result order, events;
        if (!Query((std::string("SELECT ") + kOrderColumns + " FROM public.qb3fdz_orders WHERE number = $1").c_str(),
                   {pq::Text(number)}, order, error))
            return false;
        // The number is the primary key, so there is either one row or none.
        if (order.Rows() != 1) {
            error = Format(Tr("there is no order %s in %s"), number.c_str(), m_display.c_str());
            return false;
        }
        // The sort by id matters: Order::Current takes the last event as the state, and
        // Order::Reached searches back from it.
        if (!Query((std::string("SELECT ") + kEventColumns +
                    " FROM public.qb3fdz_order_events WHERE number = $1 ORDER BY id")
                       .c_str(),
                   {pq::Text(number)}, events, error))
            return false;
        ReadOrderRow(order, 0, out, true);
        for (int i = 0; i < events.Rows(); ++i) ReadEventRow(events, i, out.events.emplace_back());
        return true;
    }

    // Reads all orders and all events in two queries and joins them here, instead of asking for
    // the events order by order. The "C" collation sorts by bytes whatever the database's locale,
    // so "A-10" comes before "A-2".
    bool List(std::vector<Order>& out, std::string& error, bool withRecords) override {
        out.clear();
        pq::Result orders, events;
        if (!Snapshot(error, [&] {
                return Query((std::string("SELECT ") + kOrderColumns +
                              " FROM public.qb3fdz_orders ORDER BY number COLLATE \"C\"")
                                 .c_str(),
                             {}, orders, error) &&
                       Query((std::string("SELECT ") + kEventColumns + " FROM public.qb3fdz_order_events ORDER BY id")
                                 .c_str(),
                             {}, events, error);
            }))
            return false;
        // Maps each number to its place in out. The vector gets its full size before any event is
        // attached, so these places stay right.
        std::map<std::string, std::size_t> at;
        out.resize(static_cast<std::size_t>(orders.Rows()));
        for (int i = 0; i < orders.Rows(); ++i) {
            ReadOrderRow(orders, i, out[static_cast<std::size_t>(i)], withRecords);
            at[out[static_cast<std::size_t>(i)].number] = static_cast<std::size_t>(i);
        }
        // One pass is enough, since events sorted over the whole store are also sorted within each
        // order: events 1 of A, 2 of B and 3 of A give A 1 and 3, and B 2. An event whose number
        // matches no order is passed over; reporting it is left to Verify.
        for (int i = 0; i < events.Rows(); ++i)
            if (const auto it = at.find(events.Text(i, 9)); it != at.end())
                ReadEventRow(events, i, out[it->second].events.emplace_back());
        return true;
    }

    // The result and found answer different questions. True with found false means that the
    // recorder has no executed order; false means that the store could not be read, and error says
    // why.
    bool LastExecuted(const RecorderKey& recorder, Order& out, bool& found, std::string& error) override {
        found = false;
        pq::Result r;
        // The latest execution is the one with the highest event id, which is its place in the
        // chain, and not the one with the latest time text.
        if (!Query("SELECT e.number FROM public.qb3fdz_order_events e JOIN public.qb3fdz_orders o ON o.number = e.number"
                   " WHERE o.station = $1 AND o.recorder = $2 AND e.state = 'executed' ORDER BY e.id DESC LIMIT 1",
                   {pq::Text(recorder.station), pq::Text(recorder.recorder)}, r, error))
            return false;
        if (r.Rows() == 0) return true;
        found = Get(r.Text(0, 0), out, error);
        return found;
    }

    // Gives one order for each recorder that has had an execution. The orders come back without
    // their events, so Current() on them would say drafted; use only their own fields.
    bool LastExecutedOrders(std::vector<Order>& out, std::string& error) override {
        out.clear();
        // The numbers alone are chosen by the server; the orders are those Verify read where it
        // read them (an audit verifies first), else read for those numbers only.
        pq::Result r;
        // DISTINCT ON keeps the first row of each station and recorder, so the sort must begin
        // with those two and then put the highest id first. If order A was executed as event 4 and
        // order B as event 9 on the same recorder, only B is returned.
        if (!Query("SELECT DISTINCT ON (o.station, o.recorder) o.number FROM public.qb3fdz_order_events e"
                   " JOIN public.qb3fdz_orders o ON o.number = e.number WHERE e.state = 'executed'"
                   " ORDER BY o.station, o.recorder, e.id DESC",
                   {}, r, error))
            return false;
        out.reserve(static_cast<std::size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) {
            const std::string number = r.Text(i, 0);
            // The map gives a row number in m_orders, not an order. Orders drafted after the last
            // Verify, and those whose record was too large for it, are not in the map and are
            // fetched below.
            if (const auto it = m_verified.find(number); it != m_verified.end()) {
                ReadOrderRow(m_orders, it->second, out.emplace_back(), true);
                continue;
            }
            pq::Result one;
            if (!Query((std::string("SELECT ") + kOrderColumns + " FROM public.qb3fdz_orders WHERE number = $1").c_str(),
                       {pq::Text(number)}, one, error))
                return false;
            if (one.Rows() == 1) ReadOrderRow(one, 0, out.emplace_back(), true);
        }
        return true;
    }

    // The result says whether the store could be read; whether the chain holds is in out. A broken
    // chain therefore returns true, and callers must look at the verdict as well.
    bool Verify(ChainVerdict& out, std::string& error) override {
        out = ChainVerdict{};
        // Emptied before m_orders is read again, because its values are row numbers in the old
        // result. If the read fails, LastExecutedOrders then finds no stale rows and asks the
        // server.
        m_verified.clear();
        // Reads into the member, not a local, so that the rows outlive this call and
        // LastExecutedOrders can take the records from them.
        pq::Result& orders = m_orders;
        pq::Result events;
        if (!Snapshot(error, [&] {
                return Query((std::string("SELECT ") + kOrderColumns + " FROM public.qb3fdz_orders").c_str(), {}, orders,
                             error) &&
                       Query((std::string("SELECT ") + kEventColumns + " FROM public.qb3fdz_order_events ORDER BY id")
                                 .c_str(),
                             {}, events, error);
            }))
            return false;
        struct Known {
            std::string digest;
            bool tooLarge = false;
        };
        std::map<std::string, Known> digests;
        for (int i = 0; i < orders.Rows(); ++i) {
            const std::string number = orders.Text(i, 0);
            Known& k = digests[number];
            // An oversized record came as NULL and cannot be hashed. Its digest stays empty and
            // the flag tells EventChainCheck why, so it is not taken for a missing order.
            k.tooLarge = !orders.Bool(i, 6);
            if (k.tooLarge) continue;
            // The record hashed where libpq holds it: a thousand orders are not copied for this.
            const std::span<const BYTE> record = orders.View(i, 5);
            // The digest is computed afresh from the columns as they stand now; the table stores
            // none. A changed reason or record thus gives another digest, and the hashes of that
            // order's events no longer match.
            k.digest = OrderDigest(number, {orders.Text(i, 1), orders.Text(i, 2)}, orders.Text(i, 3), record.data(),
                                   record.size(), orders.Text(i, 4));
            m_verified.emplace(number, i);
        }
        // There is one chain for the whole store, running across all orders, so the events go in
        // by ascending id and not order by order.
        EventChainCheck chain;
        for (int i = 0; i < events.Rows(); ++i) {
            Event e;
            ReadEventRow(events, i, e);
            const std::string number = events.Text(i, 9);
            const auto it = digests.find(number);
            const bool missing = it == digests.end();
            // A null digest stands for an order that is not in the table, and the flag is read
            // only when the order was found. The first event refused ends the check with the
            // verdict that Next put in out; later events are not examined.
            if (!chain.Next(e, number, missing ? nullptr : &it->second.digest, !missing && it->second.tooLarge, out))
                return true;
        }
        // Reached only if every event was accepted. A store without events also counts as whole.
        out.whole = true;
        return true;
    }

private:
    // reads runs on one snapshot of the store: orders and events drafted meanwhile by others are
    // in both of its reads or in neither.
    template <class Reads>
    bool Snapshot(std::string& error, Reads&& reads) {
        pq::Result none;
        // At PostgreSQL's default level each statement sees its own snapshot. An order drafted
        // between the two reads would then show its event without its row, and Verify would report
        // a missing order. REPEATABLE READ keeps the snapshot of the first read until the end.
        if (!Query("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, none, error)) return false;
        const bool read = reads();
        std::string ended;
        // The transaction is closed even when a read failed. Otherwise the connection would stay
        // inside it and the next call would be refused or run on the old snapshot.
        const bool closed = Query(read ? "COMMIT" : "ROLLBACK", {}, none, ended);
        // The text of a failed ROLLBACK is dropped, so that error keeps the first cause. A failed
        // COMMIT after good reads is reported, and the call fails.
        if (read && !closed) error = ended;
        return read && closed;
    }

    // Every statement of the class passes through here, which makes it the one place that connects
    // and words errors. Values go as parameters beside the SQL text, so quotes in a comment or a
    // number need no escaping.
    bool Query(const char* sql, const std::vector<pq::Param>& params, pq::Result& rows, std::string& error) {
        if (!m_connected) {
            if (!m_conn.Connect(m_conninfo)) {
                error = Format(Tr("cannot reach the history server %s: %s"), m_display.c_str(), m_conn.Error().c_str());
                return false;
            }
            m_connected = true;
        }
        if (m_conn.Exec(sql, params, &rows, true)) return true;
        error = OrderServerError(m_conn);
        // Only a lost connection clears the flag; after a refusal by the server the connection is
        // kept. The failed statement is not sent again here, and the next call reconnects. If the
        // answer to a draft or a step was lost, the order must be read to learn whether it was
        // written.
        if (m_conn.Unreachable()) m_connected = false;
        return false;
    }

    // m_user stays filled across a reconnection, which uses the same m_conninfo. The sequence of
    // the first two matters to the constructor.
    std::string m_conninfo, m_display, m_user;
    pq::Result m_orders;                       // the orders the last Verify read, with their records
    std::map<std::string, int> m_verified;     // their rows, by number
    pq::Conn m_conn;
    bool m_connected = false;
};

}  // namespace

// Nothing is sent to the server here. A host that cannot be reached shows up as the error of the
// first call that queries it, not as a null pointer.
std::unique_ptr<Store::Impl> ServerOrders(const std::string& conninfo) {
    return std::make_unique<ServerOrdersImpl>(conninfo);
}

}  // namespace qb3fdz::order
