// The team history: versions keyed by the recorder (station and recorder names), numbered and
// chained by the server inside the recording function, which only it may write with.
#include "history/server.h"

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/scffile.h>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "history/chain.h"
#include "history/changes.h"
#include "history/identity.h"
#include "history/outbox.h"
#include "history/pq.h"
#include "history/stores.h"

namespace qb3fdz::history {

namespace {

constexpr int kServerSchemaVersion = 2;   // 2: the settings orders

// The schema, in order; each statement may run again (setup-history is idempotent). Every name
// is qualified and the functions fix their search_path: no one's own objects can stand in.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS public.qb3fdz_schema (version integer NOT NULL)",
    // The head of each recorder's chain: the recording function locks its row.
    "CREATE TABLE IF NOT EXISTS public.qb3fdz_recorders ("
    " station text NOT NULL, recorder text NOT NULL,"
    " head bigint NOT NULL DEFAULT -1, head_hash text NOT NULL DEFAULT '',"
    " PRIMARY KEY (station, recorder))",
    "CREATE TABLE IF NOT EXISTS public.versions ("
    " id bigserial PRIMARY KEY,"
    " station text NOT NULL, recorder text NOT NULL, number bigint NOT NULL,"
    " file text NOT NULL, time text NOT NULL, os_user text NOT NULL, host text NOT NULL, origin text NOT NULL,"
    " host_text text NOT NULL DEFAULT '', changed integer, hash text NOT NULL, content bytea NOT NULL,"
    " db_user text NOT NULL, token text, received timestamptz NOT NULL DEFAULT now(),"
    " UNIQUE (station, recorder, number), UNIQUE (station, recorder, token))",
    // A field of the chain: its length as 8 bytes, little-endian, then its bytes (a field is
    // far below 4 GiB: the upper four stay zero). Plain expressions without a SET clause, so that
    // the planner inlines them into the recording function, whose search_path is fixed.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_field(b bytea) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT AS $$"
    " SELECT pg_catalog.set_byte(pg_catalog.set_byte(pg_catalog.set_byte(pg_catalog.set_byte("
    "'\\x0000000000000000'::bytea, 0, pg_catalog.length(b) & 255), 1, (pg_catalog.length(b) >> 8) & 255),"
    " 2, (pg_catalog.length(b) >> 16) & 255), 3, (pg_catalog.length(b) >> 24) & 255) || b $$",
    // The hash of history/chain.cpp, field for field.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_chain_hash(prev text, n bigint, file text, at text, os_user text,"
    " host text, origin text, host_text text, changed integer, content bytea) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS $$"
    " SELECT pg_catalog.encode(pg_catalog.sha256("
    " public.qb3fdz_field(pg_catalog.convert_to('qb3fdz-history-1', 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(prev, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(n::text, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(file, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(at, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(os_user, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(host, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(origin, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(host_text, 'UTF8'))"
    " || public.qb3fdz_field(pg_catalog.convert_to(coalesce(changed::text, ''), 'UTF8'))"
    " || public.qb3fdz_field(content)), 'hex') $$",
    // Appends a version to a recorder's chain, under the lock of its head, numbered and hashed
    // here, with the database's own name of who sent it. A token already recorded gives its
    // version again (a version sent twice is recorded once). The caller counted the changes
    // against p_prior (p_expected NULL: the head must hold those bytes) or against version
    // p_expected (the head must be that one); -2 takes the count as it is (a pushed version).
    // Otherwise nothing is added (number NULL) and the head comes back to count against.
    "CREATE OR REPLACE FUNCTION public.qb3fdz_append(p_station text, p_recorder text, p_token text,"
    " p_expected bigint, p_file text, p_time text, p_user text, p_host text, p_origin text, p_host_text text,"
    " p_changed integer, p_content bytea, p_prior bytea,"
    " OUT number bigint, OUT head bigint, OUT found_added boolean, OUT head_content bytea)"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$\n"
    "#variable_conflict use_column\n"
    "DECLARE h public.qb3fdz_recorders%ROWTYPE; n bigint; prev text; hash text;\n"
    "BEGIN\n"
    "  found_added := false;\n"
    "  IF coalesce(p_station, '') = '' OR coalesce(p_recorder, '') = '' OR p_content IS NULL THEN\n"
    "    RAISE EXCEPTION 'a version needs its station, its recorder and its content' USING ERRCODE = '22023';\n"
    "  END IF;\n"
    "  INSERT INTO public.qb3fdz_recorders (station, recorder) VALUES (p_station, p_recorder) ON CONFLICT DO NOTHING;\n"
    "  SELECT * INTO h FROM public.qb3fdz_recorders r WHERE r.station = p_station AND r.recorder = p_recorder"
    " FOR UPDATE;\n"
    "  head := h.head;\n"
    "  IF p_token IS NOT NULL THEN\n"
    "    SELECT v.number INTO number FROM public.versions v WHERE v.station = p_station AND v.recorder = p_recorder"
    " AND v.token = p_token;\n"
    "    IF FOUND THEN RETURN; END IF;\n"
    "  END IF;\n"
    "  IF h.head >= 0 AND coalesce(p_expected, 0) <> -2 THEN\n"
    "    SELECT v.content INTO head_content FROM public.versions v WHERE v.station = p_station"
    " AND v.recorder = p_recorder AND v.number = h.head;\n"
    "    IF (p_expected IS NULL AND head_content IS DISTINCT FROM p_prior)"
    " OR (p_expected IS NOT NULL AND p_expected <> h.head) THEN number := NULL; RETURN; END IF;\n"
    "  ELSIF h.head < 0 AND p_expected IS NOT NULL AND p_expected >= 0 THEN\n"
    "    number := NULL; RETURN;\n"
    "  END IF;\n"
    "  head_content := NULL;\n"
    "  n := h.head + 1; prev := h.head_hash;\n"
    "  IF n = 0 AND p_prior IS NOT NULL THEN\n"
    "    prev := public.qb3fdz_chain_hash('', 0, p_file, p_time, p_user, p_host, 'found', '', NULL, p_prior);\n"
    "    INSERT INTO public.versions (station, recorder, number, file, time, os_user, host, origin, host_text,"
    " changed, hash, content, db_user) VALUES (p_station, p_recorder, 0, p_file, p_time, p_user, p_host, 'found',"
    " '', NULL, prev, p_prior, session_user);\n"
    "    found_added := true; n := 1;\n"
    "  END IF;\n"
    "  hash := public.qb3fdz_chain_hash(prev, n, p_file, p_time, p_user, p_host, p_origin, coalesce(p_host_text, ''),"
    " p_changed, p_content);\n"
    "  INSERT INTO public.versions (station, recorder, number, file, time, os_user, host, origin, host_text, changed,"
    " hash, content, db_user, token) VALUES (p_station, p_recorder, n, p_file, p_time, p_user, p_host, p_origin,"
    " coalesce(p_host_text, ''), p_changed, hash, p_content, session_user, p_token);\n"
    "  UPDATE public.qb3fdz_recorders r SET head = n, head_hash = hash WHERE r.station = p_station"
    " AND r.recorder = p_recorder;\n"
    "  number := n; head := n;\n"
    "END $fn$",
    "REVOKE ALL ON FUNCTION public.qb3fdz_append(text, text, text, bigint, text, text, text, text, text, text,"
    " integer, bytea, bytea) FROM PUBLIC",
    "REVOKE ALL ON public.versions, public.qb3fdz_recorders, public.qb3fdz_schema FROM PUBLIC",
    "INSERT INTO public.qb3fdz_schema (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM public.qb3fdz_schema)",
};

// What ROLE may do: read the versions, append through the function, nothing else. Identifiers
// cannot be bound, so a function of this session quotes the role's name (%I).
const char* const kGrantFunction =
    "CREATE FUNCTION pg_temp.qb3fdz_grant(role text) RETURNS void LANGUAGE plpgsql AS $$ BEGIN\n"
    " EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), role);\n"
    " EXECUTE format('GRANT USAGE ON SCHEMA public TO %I', role);\n"
    " EXECUTE format('REVOKE ALL ON public.versions, public.qb3fdz_recorders, public.qb3fdz_schema FROM %I', role);\n"
    " EXECUTE format('GRANT SELECT ON public.versions, public.qb3fdz_recorders, public.qb3fdz_schema TO %I', role);\n"
    " EXECUTE format('GRANT EXECUTE ON FUNCTION public.qb3fdz_append(text, text, text, bigint, text, text, text,"
    " text, text, text, integer, bytea, bytea) TO %I', role);\n"
    "END $$";

const char* const kAppend =
    "SELECT number, head, found_added, head_content FROM public.qb3fdz_append($1, $2, $3, $4, $5, $6, $7, $8, $9,"
    " $10, $11, $12, $13)";
// The same append with the order's executed event (history/order_server.cpp).
const char* const kAppendExecuting =
    "SELECT number, head, found_added, head_content, version_hash FROM public.qb3fdz_order_execute($1, $2, $3, $4,"
    " $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)";
const char* const kListing =
    "SELECT number, time, os_user, host, origin, host_text, changed, db_user, file FROM public.versions"
    " WHERE station = $1 AND recorder = $2 ORDER BY number";
const char* const kWhole =
    "SELECT number, time, os_user, host, origin, host_text, changed, db_user, file, hash, content"
    " FROM public.versions WHERE station = $1 AND recorder = $2 ORDER BY number";
const char* const kHead = "SELECT head FROM public.qb3fdz_recorders WHERE station = $1 AND recorder = $2";
const char* const kOne =
    "SELECT number, time, os_user, host, origin, host_text, changed, db_user, file, hash, content"
    " FROM public.versions WHERE station = $1 AND recorder = $2 AND number = $3";

std::string RandomToken() {
    unsigned char bytes[16] = {};
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    ssize_t got = fd >= 0 ? ::read(fd, bytes, sizeof bytes) : -1;
    if (fd >= 0) ::close(fd);
    std::string token;
    if (got != static_cast<ssize_t>(sizeof bytes)) {   // unique enough for one machine
        token = MachineName() + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr)) + "-";
    }
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned char b : bytes) token += {kDigits[b >> 4], kDigits[b & 15]};
    return token;
}

void ReadRow(const pq::Result& r, int row, Version& v, bool whole) {
    v.number = r.Int(row, 0);
    v.time = r.Text(row, 1);
    v.user = r.Text(row, 2);
    v.host = r.Text(row, 3);
    v.origin = r.Text(row, 4);
    v.hostText = r.Text(row, 5);
    v.changed = r.IsNull(row, 6) ? -1 : static_cast<int>(r.Int(row, 6));
    v.databaseUser = r.Text(row, 7);
    v.file = r.Text(row, 8);
    if (whole) {
        v.hash = r.Text(row, 9);
        v.content = r.Bytes(row, 10);
    }
}

// A connection to the team history, made once per program's use, with the outbox sent first.
class TeamServer {
public:
    explicit TeamServer(std::string conninfo) : m_conninfo(std::move(conninfo)), m_display(pq::Display(m_conninfo)) {}
    const std::string& Display() const { return m_display; }
    pq::Conn& Conn() { return m_conn; }

    // Connected, the schema known and the outbox sent; false with the reason.
    bool Ready(std::string& error) {
        if (!m_tried) {
            m_tried = true;
            m_ok = Connected(m_error) && SendOutbox(m_error);
            m_outboxStuck = !m_ok && !m_conn.Unreachable() && m_error.find(outbox::Path()) != std::string::npos;
        }
        error = m_error;
        return m_ok;
    }
    bool Unreachable() const { return m_conn.Unreachable(); }
    bool OutboxStuck() const { return m_outboxStuck; }

    // Appends o to its recorder's chain: against the head, counting the changes over config;
    // as it is when pushing (its changed count kept). number and foundAdded tell what was added.
    // With mark, the order's executed event is added with the version (hash set to the
    // version's); a refusal of the order's is mark->refused, with nothing added.
    bool Send(const Outgoing& o, CSCFFile* config, bool pushing, long long& number, bool& foundAdded,
              std::string& error, OrderMark* mark = nullptr, std::string* hash = nullptr) {
        // First counted against the file's content before the save, which the head holds when
        // this program's save followed the last one recorded: one round trip. Otherwise the
        // function gives the head back, and the count is made again against it.
        pq::Param expected = pushing ? pq::Int(-2) : pq::Null();
        int changed = pushing ? o.version.changed
                              : config && o.priorExisted ? ChangedCriteria(o.prior, o.version.content, *config) : -1;
        const pq::Param prior = o.priorExisted ? pq::Bytes(o.prior) : pq::Null();
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const Version& v = o.version;
            pq::Result added;
            std::vector<pq::Param> params = {pq::Text(o.station), pq::Text(o.recorder), pq::Text(o.token), expected,
                                             pq::Text(v.file), pq::Text(v.time), pq::Text(v.user), pq::Text(v.host),
                                             pq::Text(v.origin), pq::Text(v.hostText),
                                             changed < 0 ? pq::Null() : pq::Int(changed), pq::Bytes(v.content),
                                             pushing ? pq::Null() : prior};
            if (mark) {
                params.push_back(pq::Text(mark->number));
                params.push_back(pq::Text(mark->comment));
            }
            if (!m_conn.Exec(mark ? kAppendExecuting : kAppend, params, &added, true)) {
                if (mark && m_conn.SqlState().rfind("QB3", 0) == 0) mark->refused = m_conn.Error();
                return Failed(error);
            }
            if (added.Rows() != 1) break;
            if (!added.IsNull(0, 0)) {
                number = added.Int(0, 0);
                foundAdded = added.Bool(0, 2);
                if (mark) {
                    mark->marked = true;
                    if (hash) *hash = added.Text(0, 4);
                }
                return true;
            }
            // The head is another program's version (or the file held something else).
            expected = pq::Int(added.Int(0, 1));
            changed = config && !added.IsNull(0, 3) ? ChangedCriteria(added.Bytes(0, 3), v.content, *config) : -1;
        }
        error = "the recorder's history kept moving: the version was not added";
        return false;
    }

private:
    bool Failed(std::string& error) {
        error = m_conn.Error();
        if (m_conn.SqlState() == "42P01" || m_conn.SqlState() == "42883")
            error += " (the database holds no team history: its owner runs fdz setup-history first)";
        return false;
    }

    bool Connected(std::string& error) {
        if (!m_conn.Connect(m_conninfo)) {
            error = "cannot reach the history server " + m_display + ": " + m_conn.Error();
            return false;
        }
        return true;
    }

    // The saves that waited for this server, in order; each leaves the outbox once the server
    // has it, so that a failure part-way loses nothing and sends nothing twice.
    bool SendOutbox(std::string& error) {
        std::vector<Outgoing> waiting;
        if (!outbox::Waiting(m_display, waiting, error)) return false;
        for (const Outgoing& o : waiting) {
            CSCFFile config;
            const bool haveConfig = config.Read(ConfigPathFor(o.version.file)) != 0;
            long long number = -1;
            bool found = false;
            if (!Send(o, haveConfig ? &config : nullptr, false, number, found, error)) {
                error = "the outbox " + outbox::Path() + " could not be sent: " + error;
                return false;
            }
            if (!outbox::Remove(o.id, error)) return false;
        }
        return true;
    }

    std::string m_conninfo;
    std::string m_display;
    pq::Conn m_conn;
    bool m_tried = false;
    bool m_ok = false;
    bool m_outboxStuck = false;
    std::string m_error;
};

std::string Where(const TeamServer& s, const std::string& station, const std::string& recorder) {
    return s.Display() + ", recorder " + station + " " + recorder;
}
std::string RecorderText(const std::string& station, const std::string& recorder) {
    return "recorder " + station + " " + recorder;
}

// The recorder a settings file belongs to: that of the configuration next to it, which fdz
// history and the window read too, so that a save made with another configuration (--config)
// is listed where the file's versions are; where none next to it names one, that of used, the
// configuration the save was made with (when given). nextToIt is read here unless given.
bool KeyOf(const std::string& path, CSCFFile* nextToIt, bool haveNextToIt, CSCFFile* used, std::string& station,
           std::string& recorder, std::string& error) {
    CSCFFile own;
    if (!nextToIt) {
        nextToIt = &own;
        haveNextToIt = own.Read(ConfigPathFor(path)) != 0;
    }
    if (haveNextToIt && RecorderKey(*nextToIt, station, recorder, error)) return true;
    if (used && used != nextToIt) return RecorderKey(*used, station, recorder, error);
    if (!haveNextToIt)
        error = "cannot read the configuration " + ConfigPathFor(path) + ": the team history keeps a recorder's "
                "versions under its station and recorder names";
    return false;
}
bool KeyOf(const std::string& path, std::string& station, std::string& recorder, std::string& error) {
    return KeyOf(path, nullptr, false, nullptr, station, recorder, error);
}

class ServerVersions final : public Versions {
public:
    ServerVersions(std::shared_ptr<TeamServer> server, std::string file, std::string station, std::string recorder,
                   bool online)
        : m_server(std::move(server)), m_file(std::move(file)), m_station(std::move(station)),
          m_recorder(std::move(recorder)), m_online(online) {}
    std::string Where() const override { return m_server->Display(); }
    std::string Key() const override { return RecorderText(m_station, m_recorder); }
    std::string File() const override { return m_file; }

    // The number of the recorder's newest version (-1: none), from its head row alone.
    bool Newest(long long& newest, std::string& error) {
        pq::Result rows;
        if (!Query(kHead, {}, rows, error)) return false;
        newest = rows.Rows() == 1 ? rows.Int(0, 0) : -1;
        m_last = newest;
        return true;
    }
    std::string Outbox() const override { return outbox::Path(); }

    bool List(std::vector<Version>& out, std::string& error) override {
        out.clear();
        if (!m_online) return true;   // the pending versions only
        pq::Result rows;
        if (!Query(kListing, {}, rows, error)) return false;
        out.reserve(static_cast<std::size_t>(rows.Rows()));
        for (int i = 0; i < rows.Rows(); ++i) ReadRow(rows, i, out.emplace_back(), false);
        m_last = out.empty() ? -1 : out.back().number;
        return true;
    }

    std::vector<Version> Pending() override {
        std::vector<Outgoing> waiting;
        std::string error;
        std::vector<Version> out;
        if (!outbox::Waiting(m_server->Display(), waiting, error)) return out;
        // Out of reach, the server's newest is not known (others may have recorded since):
        // the pending versions are numbered -1, -2, ... rather than given numbers they may not get.
        long long next = m_online ? m_last + 1 : -1;
        for (Outgoing& o : waiting) {
            if (o.station != m_station || o.recorder != m_recorder) continue;
            if (next == 0 && o.priorExisted) ++next;   // its found version comes first
            o.version.number = m_online ? next++ : next--;
            o.version.content.clear();
            out.push_back(o.version);
        }
        return out;
    }

    bool Get(long long number, Version& out, std::string& error) override {
        pq::Result rows;
        if (!Query(kOne, {pq::Int(number)}, rows, error)) return false;
        if (rows.Rows() != 1) {
            error = "there is no version " + std::to_string(number);
            return false;
        }
        ReadRow(rows, 0, out, true);
        return true;
    }

    bool Verify(Verdict& out, std::string& error, const std::string& head) override {
        out = Verdict{};
        pq::Result rows;
        if (!Query(kWhole, {}, rows, error)) return false;
        ChainCheck chain(head);
        for (int i = 0; i < rows.Rows(); ++i) {
            Version v;
            ReadRow(rows, i, v, true);
            if (!chain.Next(v, out)) return true;
        }
        out.whole = true;
        return true;
    }

private:
    bool Query(const char* sql, std::vector<pq::Param> more, pq::Result& rows, std::string& error) {
        if (!m_online) {
            error = "the history server " + m_server->Display() + " cannot be reached";
            return false;
        }
        std::vector<pq::Param> params = {pq::Text(m_station), pq::Text(m_recorder)};
        params.insert(params.end(), more.begin(), more.end());
        if (m_server->Conn().Exec(sql, params, &rows, true)) return true;
        error = m_server->Display() + ": " + m_server->Conn().Error();
        return false;
    }

    std::shared_ptr<TeamServer> m_server;
    std::string m_file, m_station, m_recorder;
    bool m_online;
    long long m_last = -1;
};

class ServerStoreImpl final : public Store {
public:
    explicit ServerStoreImpl(const std::string& conninfo) : m_server(std::make_shared<TeamServer>(conninfo)) {}
    bool Server() const override { return true; }
    using Store::Record;

    Recorded Record(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                    const std::string& origin, const std::string& hostText, CSCFFile* config) override {
        return RecordWith(path, before, content, size, origin, hostText, config, nullptr);
    }

    // As Record; with mark, the execution of an order, marked in the same transaction where the
    // server takes it, else recorded alone with the server's refusal in mark.
    Recorded RecordWith(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                        const std::string& origin, const std::string& hostText, CSCFFile* config, OrderMark* mark) {
        Recorded r;
        try {
            CSCFFile nextToIt;
            const bool haveNextToIt = nextToIt.Read(ConfigPathFor(path)) != 0;
            if (!config && haveNextToIt) config = &nextToIt;
            Outgoing o;
            o.server = m_server->Display();
            if (!KeyOf(path, &nextToIt, haveNextToIt, config, o.station, o.recorder, r.error)) {
                r.failure.text = r.error;
                return r;
            }
            o.token = RandomToken();
            o.version = ThisSave(path, origin, hostText, content, size);
            o.priorExisted = before.existed && !before.tooLarge;
            o.prior = before.bytes;
            r.place.database = Where(*m_server, o.station, o.recorder);

            std::string why;
            const bool ready = m_server->Ready(why);
            if (ready && m_server->Send(o, config, false, r.number, r.foundAdded, why, mark, &r.hash)) {
                r.ok = true;
                return r;
            }
            // The server took no marking (it refused the order, or something else failed): the
            // bytes the file holds are recorded all the same, and the order is not marked.
            if (ready && mark && !m_server->Unreachable()) {
                if (mark->refused.empty()) mark->refused = why;
                if (m_server->Send(o, config, false, r.number, r.foundAdded, why)) {
                    r.ok = true;
                    return r;
                }
            }
            // Kept for later only when the server cannot be reached, or an earlier save still
            // waits before it: a version the server refuses is reported, as the embedded store's.
            if (!m_server->Unreachable() && !m_server->OutboxStuck()) {
                r.error = why;
                r.failure.text = r.error;
                return r;
            }
            std::string kept;
            if (!outbox::Add(o, kept)) {
                r.error = why + "; and the version could not be kept in the outbox: " + kept;
                r.failure.text = r.error;
                return r;
            }
            r.queued = true;
            r.place.database = outbox::Path();
            r.error = why + "; the version waits in the outbox " + outbox::Path() +
                      " and is sent by the next program that reaches the server";
            r.failure.text = r.error;
        } catch (const std::exception& e) {
            r.ok = false;
            r.error = e.what();
        }
        return r;
    }

    std::unique_ptr<Versions> Open(const std::string& path, std::string& error, bool* noneYet) override {
        if (noneYet) *noneYet = false;
        std::string station, recorder;
        if (!KeyOf(path, station, recorder, error)) return nullptr;
        std::string why;
        const bool online = m_server->Ready(why);
        auto versions = std::make_unique<ServerVersions>(m_server, CanonicalPath(path), station, recorder, online);
        long long newest = -1;
        if (online && !versions->Newest(newest, error)) return nullptr;
        if (!online && !m_server->Unreachable() && !m_server->OutboxStuck()) {
            error = why;
            return nullptr;
        }
        const bool pending = !versions->Pending().empty();
        if (!online && !pending) {
            error = why;
            return nullptr;
        }
        if (newest < 0 && !pending) {
            if (noneYet) *noneYet = true;
            error = "no history of recorder " + station + " " + recorder + " in " + m_server->Display();
            return nullptr;
        }
        if (!online) error = why;   // what the listing of pending versions says
        return versions;
    }

private:
    std::shared_ptr<TeamServer> m_server;
};

}  // namespace

std::unique_ptr<Store> ServerStore(const std::string& conninfo) { return std::make_unique<ServerStoreImpl>(conninfo); }

Recorded RecordExecutionOnServer(const std::string& conninfo, const std::string& path, const Prior& before,
                                 const BYTE* content, std::size_t size, const std::string& origin,
                                 const std::string& hostText, OrderMark& mark) {
    ServerStoreImpl store(conninfo);
    return store.RecordWith(path, before, content, size, origin, hostText, nullptr, &mark);
}

bool SetupServerHistory(const std::string& conninfo, const std::string& engineers, std::string& done,
                        std::string& error) {
    pq::Conn conn;
    const std::string display = pq::Display(conninfo);
    if (!conn.Connect(conninfo)) {
        error = "cannot reach " + display + ": " + conn.Error();
        return false;
    }
    const auto fail = [&](const std::string& what) {
        error = display + ": " + what;
        return false;
    };
    pq::Result facts;
    if (!conn.Exec("SELECT current_user, pg_catalog.pg_get_userbyid(d.datdba), pg_catalog.current_setting("
                   "'server_encoding'), (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user)"
                   " FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database()",
                   {}, &facts) ||
        facts.Rows() != 1)
        return fail(conn.Error());
    const std::string me = facts.Text(0, 0), owner = facts.Text(0, 1);
    if (me != owner && facts.Text(0, 3) != "t")
        return fail("fdz setup-history is run by the database's owner (" + owner + "), not by " + me +
                    ": whoever owns the history can rewrite it");
    if (facts.Text(0, 2) != "UTF8") return fail("the database's encoding is " + facts.Text(0, 2) + ", not UTF8");
    pq::Result role;
    if (!conn.Exec("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = $1", {pq::Text(engineers)}, &role))
        return fail(conn.Error());
    if (role.Rows() != 1)
        return fail("there is no role \"" + engineers + "\" (CREATE ROLE " + engineers + " NOLOGIN; then GRANT " +
                    engineers + " TO each engineer's login)");
    if (role.Text(0, 0) == "t" || engineers == me || engineers == owner)
        return fail("the engineers' role \"" + engineers + "\" is a superuser or the owner: it could rewrite the history");
    pq::Result have;
    if (!conn.Exec("SELECT pg_catalog.to_regclass('public.qb3fdz_schema') IS NOT NULL", {}, &have))
        return fail(conn.Error());
    if (have.Text(0, 0) == "t" && !conn.Exec("SELECT coalesce(max(version), 0) FROM public.qb3fdz_schema", {}, &have))
        return fail(conn.Error());
    const long long before = have.Text(0, 0) == "f" ? 0 : have.Int(0, 0);
    if (before > kServerSchemaVersion) return fail("the team history was made by a newer version of this program");

    if (!conn.Exec("BEGIN")) return fail(conn.Error());
    for (const char* statement : kSchema)
        if (!conn.Exec(statement)) return fail(conn.Error());
    for (const char* statement : OrderSchemaSteps())
        if (!conn.Exec(statement)) return fail(conn.Error());
    if (!conn.Exec(kGrantFunction) || !conn.Exec("SELECT pg_temp.qb3fdz_grant($1)", {pq::Text(engineers)}) ||
        !conn.Exec(OrderGrantFunction()) || !conn.Exec("SELECT pg_temp.qb3fdz_grant_orders($1)", {pq::Text(engineers)}) ||
        !conn.Exec("COMMIT"))
        return fail(conn.Error());
    done = display + ": team history " + (before == 0 ? "created" : before < kServerSchemaVersion ? "brought up to date" : "up to date") + " (schema version " +
           std::to_string(kServerSchemaVersion) + "); role " + engineers +
           " may read the versions and the orders, record through qb3fdz_append and act on orders through"
           " qb3fdz_order_draft, qb3fdz_order_advance and qb3fdz_order_execute only";
    return true;
}

bool PushEmbeddedHistory(const std::string& path, const std::string& conninfo, Pushed& out, std::string& error) {
    auto embedded = History::Open(path, error);
    if (!embedded) return false;
    Verdict verdict;
    if (!embedded->Verify(verdict, error)) return false;
    if (!verdict.whole) {
        error = embedded->Where().database + ": the history is broken at version " + std::to_string(verdict.firstBad) +
                " (" + verdict.problem + "): nothing was pushed";
        return false;
    }
    TeamServer server(conninfo);
    Outgoing o;
    o.server = server.Display();
    if (!KeyOf(path, o.station, o.recorder, error)) return false;
    out.where = Where(server, o.station, o.recorder);
    if (!server.Ready(error)) return false;
    std::vector<Version> versions;
    if (!embedded->List(versions, error)) return false;
    for (const Version& listed : versions) {
        if (!embedded->Get(listed.number, o.version, error)) return false;
        // The embedded version's own hash names it: a second push finds it there.
        o.token = "push:" + o.version.hash;
        long long number = -1;
        bool found = false;
        pq::Result there;
        if (!server.Conn().Exec("SELECT 1 FROM public.versions WHERE station = $1 AND recorder = $2 AND token = $3",
                                {pq::Text(o.station), pq::Text(o.recorder), pq::Text(o.token)}, &there)) {
            error = server.Conn().Error();
            return false;
        }
        const bool already = there.Rows() > 0;
        if (!server.Send(o, nullptr, true, number, found, error)) {
            error = out.where + ": " + error;
            return false;
        }
        ++(already ? out.already : out.sent);
    }
    return true;
}

}  // namespace qb3fdz::history
