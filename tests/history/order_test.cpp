// Settings orders: the lifecycle as a table of moves with the four-eyes refusals, the store's
// chain of events, and fdz order on copies of the sample station (drafted, reviewed and
// approved by three users, executed, checked and printed), on the store beside the files and on
// the team history's server alike.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <qb3fdz/history.h>
#include <qb3fdz/order.h>

#include "history/identity.h"
#include "history/testing.h"
#include "support/as_user.h"
#include "support/program_for_others.h"
#include "support/run_fdz.h"
#include "support/sample_copies.h"
#include "support/scoped_env.h"
#include "support/team_server.h"
#include "support/temp_dir.h"

namespace {

namespace ord = qb3fdz::order;
using qb3fdz_test::FdzRun;
using qb3fdz_test::ReadAll;
using qb3fdz_test::RunFdz;
using qb3fdz_test::RunShell;
using qb3fdz_test::WriteAll;

// ------------------------------------------------------------------------ the lifecycle

ord::Event At(ord::State state, const std::string& user) {
    // Time, host, comment and hashes stay at their defaults. The lifecycle cases below compare
    // states and users, so an event needs nothing more than these two to be judged.
    ord::Event e;
    e.state = state;
    e.user = user;
    return e;
}

// An order that went through the given states, each by the user beside it.
ord::Order Through(std::vector<std::pair<ord::State, std::string>> steps) {
    // The number is fixed because the table test expects a refusal to begin with "order 2027-015:
    // ". Changing it here means changing that prefix too.
    ord::Order o;
    o.number = "2027-015";
    // The steps are appended in the order given, and the last one decides the current state:
    // {Drafted, a}, {Reviewed, b} makes an order that refuses with "the order is reviewed", while
    // the earlier entries still say who drafted it.
    for (const auto& [state, user] : steps) o.events.push_back(At(state, user));
    return o;
}

// The orders are built in memory and put to MayApply directly, so no store and no fdz process
// takes part. The server keeps the same rules in its own functions, which TeamOrders checks
// separately.
TEST(OrderLifecycle, EveryMoveAllowedOrRefusedAsTheTableSays) {
    using S = ord::State;
    using A = ord::Action;
    // One letter stands for one role throughout: a drafts, b reviews, c approves, d executes. A
    // case can then pick a user who already had a part in the order, or one who had none, and the
    // expected refusal follows from the letter.
    const ord::Order drafted = Through({{S::Drafted, "a"}});
    const ord::Order reviewed = Through({{S::Drafted, "a"}, {S::Reviewed, "b"}});
    const ord::Order approved = Through({{S::Drafted, "a"}, {S::Reviewed, "b"}, {S::Approved, "c"}});
    const ord::Order executed =
        Through({{S::Drafted, "a"}, {S::Reviewed, "b"}, {S::Approved, "c"}, {S::Executed, "d"}});
    const ord::Order voided = Through({{S::Drafted, "a"}, {S::Void, "a"}});
    // A case points at one of the orders above, which outlive the table. For an allowed move the
    // last field is empty and is not looked at; for a refused one it must occur somewhere in the
    // reason given.
    struct Case {
        const ord::Order* order;
        A action;
        const char* user;
        bool allowed;
        const char* because;   // part of the refusal
    };
    // Cases are independent of one another: MayApply is asked about a const order, so an allowed
    // move does not advance it and the rows may stand in any sequence.
    const Case cases[] = {
        // the way through
        {&drafted, A::Review, "b", true, ""},
        {&reviewed, A::Approve, "c", true, ""},
        {&approved, A::Execute, "d", true, ""},
        {&approved, A::Execute, "a", true, ""},   // the executor may be anyone
        // four eyes: the refusal names the user
        {&drafted, A::Review, "a", false, "review refused to a: a drafted the order"},
        {&reviewed, A::Approve, "a", false, "approval refused to a: a drafted the order"},
        {&reviewed, A::Approve, "b", false, "approval refused to b: b reviewed the order"},
        // no skipping, no going back
        {&drafted, A::Approve, "c", false, "the order is drafted"},
        {&drafted, A::Execute, "d", false, "the order is drafted"},
        {&reviewed, A::Review, "c", false, "the order is reviewed"},
        {&reviewed, A::Execute, "d", false, "the order is reviewed"},
        {&approved, A::Review, "d", false, "the order is approved"},
        {&approved, A::Approve, "d", false, "the order is approved"},
        // void from any state before executed, by anyone; executed and void are final
        {&drafted, A::Void, "a", true, ""},
        {&reviewed, A::Void, "z", true, ""},
        {&approved, A::Void, "b", true, ""},
        {&executed, A::Void, "a", false, "voiding refused to a: the order is executed"},
        {&executed, A::Execute, "d", false, "the order is executed"},
        {&voided, A::Execute, "d", false, "execution refused to d: the order is void"},
        {&voided, A::Review, "b", false, "the order is void"},
        {&voided, A::Void, "b", false, "the order is void"},
        {&drafted, A::Draft, "a", false, "drafting refused"},
    };
    for (const Case& c : cases) {
        const ord::Verdict v = ord::MayApply(*c.order, c.action, c.user);
        // Built only to label a failure, for example with the state's name, " + ", the action's
        // name and " by a", because the loop would otherwise not show which row failed.
        const std::string what = std::string(ord::StateName(c.order->Current())) + " + " +
                                 ord::ActionName(c.action) + " by " + c.user;
        EXPECT_EQ(v.allowed, c.allowed) << what << ": " << v.reason;
        if (!c.allowed) {
            EXPECT_NE(v.reason.find(c.because), std::string::npos) << what << ": " << v.reason;
            // rfind with start 0 can match only at the very beginning, so this is a test for a
            // prefix: 0 when the reason starts with the order's number, npos when the number is
            // missing or stands later in the text.
            EXPECT_EQ(v.reason.rfind("order 2027-015: ", 0), 0u) << v.reason;
        }
    }
    // Every allowed move of the table leads where the table says.
    for (const ord::Transition& t : ord::Transitions()) EXPECT_EQ(ord::StateAfter(t.action), t.to);
}

TEST(OrderLifecycle, NamesAndNumbers) {
    EXPECT_STREQ(ord::StateChineseName(ord::State::Drafted), "编制");
    EXPECT_STREQ(ord::StateChineseName(ord::State::Reviewed), "审核");
    EXPECT_STREQ(ord::StateChineseName(ord::State::Approved), "批准");
    EXPECT_STREQ(ord::StateChineseName(ord::State::Executed), "执行");
    EXPECT_STREQ(ord::StateChineseName(ord::State::Void), "作废");
    // A state's name must read back as the same state. StateFromName gives an empty result for a
    // word it does not know, as the next check shows with "done", and does not fall back to some
    // state.
    for (ord::State s : {ord::State::Drafted, ord::State::Reviewed, ord::State::Approved, ord::State::Executed,
                         ord::State::Void})
        EXPECT_EQ(ord::StateFromName(ord::StateName(s)), s);
    EXPECT_FALSE(ord::StateFromName("done"));
    // Letters, digits, dot, underscore and hyphen pass. Among the bad ones, "-1" shows that a
    // hyphen may not lead although "2027-015" holds one, "x\n" that a trailing line end is not
    // overlooked, and the last, 33 digits, is refused for its length alone.
    for (const char* good : {"2027-015", "A.1_b", "9"}) EXPECT_TRUE(ord::ValidNumber(good)) << good;
    for (const char* bad : {"", "-1", "2027 015", "a/b", "'; DROP TABLE orders; --", "x\n",
                            "123456789012345678901234567890123"})
        EXPECT_FALSE(ord::ValidNumber(bad)) << bad;
}

// ------------------------------------------------------------------------ fdz order

class OrderFolder : public qb3fdz_test::SampleCopies {
protected:
    void SetUp() override {
        SampleCopies::SetUp();
        Write("station", sampleFdz);
        // The proposal starts as the sample that station.fdz holds and then differs from it in
        // exactly two criteria. The printout and order show are checked for that count (共 2 项), so
        // a third change here would break those tests.
        proposed = Sample();
        proposed.AC[0].fVal[0] = 3.5f;               // Ⅰ母Ua 突变量
        // The mask limits the switch to a criterion the recorder offers: where MSKA has bit
        // 0x0002, the XOR flips it in MSKB (0x0003 becomes 0x0001); where MSKA lacks it, the XOR
        // is with 0 and MSKB stays as it was.
        proposed.AC[1].MSKB ^= proposed.AC[1].MSKA & 0x0002;   // Ⅰ母Ub 高越限 switched
        // A proposal equal to the file is refused as changing nothing. Stopping here keeps the
        // drafts further down from failing for a reason that has nothing to do with what they
        // test.
        ASSERT_NE(Bytes(proposed), sampleFdz);
        ::mkdir((dir / "proposals").c_str(), 0755);
        WriteAll(dir / "proposals/p.fdz", Bytes(proposed));
    }
    // fdz run in the station folder (as the third user, C).
    FdzRun Fdz(const std::string& args) {
        // The shell changes into the folder first, so args can use relative names such as
        // proposals/p.fdz, and it also takes quoted words like 'new CT' apart. An assignment in
        // env stands before the program and overrides the same variable inherited from the test's
        // own environment.
        return RunShell("cd " + dir.path() + " && " + env + (env.empty() ? "" : " ") + QB3FDZ_BIN_DIR "/fdz " + args);
    }
    // fdz run in the station folder by a second user, through a copy that user can reach.
    FdzRun FdzAs(uid_t uid, const std::string& args) const {
        // Being static, the copy of the program is made at the first call and shared by the later
        // ones in this process. Whether it succeeded is asked in the child below, through ok().
        static const qb3fdz_test::ProgramForOthers fdz(std::string(QB3FDZ_BIN_DIR) + "/fdz");
        qb3fdz_test::TempDir scratch;
        ::chmod(scratch.path().c_str(), 0777);
        // The output goes to a scratch folder opened to everyone, because the redirection is done
        // by the other user's shell, which must be able to create both files. It also keeps them
        // out of the station folder.
        const std::string out = scratch / "out", errPath = scratch / "err";
        FdzRun r;
        // The child's result is the exit status of fdz, taken out of what system() returns. 98
        // means that the copy could not be made: the callers expect 0 or 1, so the step fails, and
        // r.err then carries the copy's own explanation.
        r.status = qb3fdz_test::RunAs(uid, [&] {
            if (!fdz.ok()) return 98;
            return WEXITSTATUS(::system(("cd " + dir.path() + " && " + fdz.env() + " " + env + " " + fdz.path() + " " + args +
                                         " >" + out + " 2>" + errPath).c_str()));
        });
        r.out = ReadAll(out);
        r.err = fdz.ok() ? ReadAll(errPath) : fdz.why();
        return r;
    }
    // The station folder as a team's: its group (the second users') may write it, and the
    // history database beside the files is shared with that group.
    bool MakeTeamFolder() {
        // The checks stop at the first one that fails, and ThreeUsers turns false into a skip. In
        // 02775 the group may create files, and the set-group-ID bit gives new files the folder's
        // group, so a database created by one user is owned by the group of the others.
        if (::chown(dir.path().c_str(), 0, qb3fdz_test::kSharedGroup) != 0 || ::chmod(dir.path().c_str(), 02775) != 0 ||
            !qb3fdz_test::OthersCanReach(dir / "."))
            return false;
        // station.fdz must be writable by the group, since a history database takes over the
        // settings file's group permissions. The proposals need only be readable, so their folder
        // keeps 0755.
        return
               ::chown(P("station").c_str(), 0, qb3fdz_test::kSharedGroup) == 0 && ::chmod(P("station").c_str(), 0664) == 0 &&
               ::chmod((dir / "proposals").c_str(), 0755) == 0;
    }
    // The hash fdz order execute reports for the version it recorded.
    static std::string ExecutedHash(const std::string& out) {
        // The last " as version " is found, then the first parenthesis after it, and the 64
        // characters that follow are the hash in hexadecimal. From "… as version 1 (ab…" the
        // result begins at "ab". If either mark is missing the result is "?", which no recorded
        // hash equals.
        const std::size_t at = out.rfind(" as version ");
        const std::size_t open = out.find('(', at);
        return at == std::string::npos || open == std::string::npos ? "?" : out.substr(open + 1, 64);
    }
    // fdz order print N gives an A4 PDF whose text holds the number, every changed criterion
    // (the names of the two changes of the fixture) and the texts given; fonts embedded.
    void ExpectPrinted(const std::string& number, const std::vector<std::string>& texts) {
        // Without the library or pdftotext the method says so and returns, and the calling test
        // goes on with its other checks. It is not skipped as a whole.
        if (!std::ifstream(QB3FDZ_LIB_DIR "/libqb3fdz.so.1") || RunShell("command -v pdftotext").status != 0) {
            std::cout << "no window library or no pdftotext: the printout is not looked at\n";
            return;
        }
        const FdzRun printed = Fdz("order print " + number + " -o order.pdf");
        // A failed ASSERT leaves only this method; the calling test continues, already marked as
        // failed. The same holds in Draft below.
        ASSERT_EQ(printed.status, 0) << printed.out << printed.err;
        // The -layout option keeps table cells on one line but pads the columns with runs of
        // spaces. Squeezing each run to a single space lets a row be searched for as "2.887(V) 投入
        // 3.500(V) 投入" whatever the column widths are.
        FdzRun text = RunShell("pdftotext -layout " + (dir / "order.pdf") + " - | tr -s ' '");
        ASSERT_EQ(text.status, 0);
        for (const std::string& t : std::vector<std::string>{"定值单 " + number, "Ⅰ母Ua 突变量", "Ⅰ母Ub 高越限",
                                                             "2.887(V) 投入 3.500(V) 投入", "修改的定值：共 2 项"})
            EXPECT_NE(text.out.find(t), std::string::npos) << t << "\n" << text.out.substr(0, 3000);
        for (const std::string& t : texts) EXPECT_NE(text.out.find(t), std::string::npos) << t << "\n" << text.out.substr(0, 3000);
        const FdzRun info = RunShell("pdfinfo " + (dir / "order.pdf"));
        // The spaces after "Title:" are pdfinfo's own column padding and must match exactly. The
        // space after the number marks its end, so that 2027-001 is not found inside 2027-0011.
        EXPECT_NE(info.out.find("Title:           定值单 " + number + " "), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("A4"), std::string::npos) << info.out;
        // The first two lines of pdffonts are headings. The "emb" column is counted from the end
        // because names and types may contain spaces: the object ID takes the last two fields,
        // then come uni and sub, and NF-4 is emb. After sort -u the output is "yes" alone only if
        // no font says "no"; a PDF without fonts gives nothing and fails too.
        const FdzRun fonts = RunShell("pdffonts " + (dir / "order.pdf") + " | tail -n +3 | awk '{print $(NF-4)}' | sort -u");
        EXPECT_EQ(fonts.out, "yes\n") << "every font embedded";
    }
    // Drafts as user C on the store that env names, always from the same proposal. A test that
    // needs another drafter has to go through By instead, because C can then no longer review or
    // approve the order.
    void Draft(const std::string& number) {
        const FdzRun r = Fdz("order new station.fdz --number " + number + " --from proposals/p.fdz --reason 'new CT'");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // This is also the expected result of an execution: station.fdz must afterwards equal these
    // bytes exactly.
    QB3_FDZ proposed;
    std::string env;   // what fdz is told of the history chosen
};

// The store an order test runs on, and who its three users are there: on the store beside the
// files the system users 3001 and 3002 and the test's own (C); on the server the roles alice,
// bob and carol, each connecting as itself.
enum class Where { Embedded, Server };
// The values index the role names in Chosen, A being 0 and therefore alice, so the order here and
// the order there must agree.
enum class Who { A, B, C };

// Runs each of its tests once per store. The tests speak of users A, B and C; Chosen, Name and By
// translate these into roles on the server or system users beside the files, so the steps and
// expected refusals are written only once.
class OrderCommand : public OrderFolder, public ::testing::WithParamInterface<Where> {
protected:
    void SetUp() override {
        OrderFolder::SetUp();
        // A failed ASSERT in the base's SetUp returns only from that method. Without this check
        // the set-up would carry on with a folder that was not completed.
        if (HasFatalFailure()) return;
        if (GetParam() == Where::Server) {
            team = std::make_unique<qb3fdz_test::TeamDatabase>();
            QB3FDZ_NEED_TEAM_SERVER(*team);
            // C is the default user, so a plain Fdz call acts as carol on the server, just as it
            // acts as the test's own user on the other store.
            env = Chosen(Who::C);
        } else {
            // The store is named outright, so a QB3FDZ_HISTORY set in the environment of whoever
            // runs the tests does not send these orders elsewhere.
            env = "QB3FDZ_HISTORY=sqlite";
        }
    }
    bool OnServer() const { return GetParam() == Where::Server; }
    // Valid only on the server, since team is null on the other store. The quotes keep the
    // connection string a single word for the shell that Fdz starts.
    std::string Chosen(Who who) const {
        static const char* const roles[] = {"alice", "bob", "carol"};
        return "QB3FDZ_HISTORY='" + team->As(roles[static_cast<int>(who)]) + "'";
    }
    // The name the store records for who.
    std::string Name(Who who) const {
        // Refusals and printouts name the user as the store recorded it, so the expected texts are
        // built from this and not written out. On the store beside the files C is whoever runs the
        // test, which is known only at run time.
        if (OnServer()) return who == Who::A ? "alice" : who == Who::B ? "bob" : "carol";
        return who == Who::A ? "uid 3001" : who == Who::B ? "uid 3002" : qb3fdz::history::CurrentUser();
    }
    // Skips where the users cannot be had: on the store beside the files they are system users.
    bool ThreeUsers() {
        // More than a question: beside the files it also opens the folder to the group, so it has
        // to be called before the first step by A or B. MakeTeamFolder is not reached when users
        // cannot be switched. The server needs neither.
        if (OnServer()) return true;
        return qb3fdz_test::CanSwitchUsers() && MakeTeamFolder();
    }
    FdzRun By(Who who, const std::string& args) {
        if (who == Who::C) return Fdz(args);
        if (!OnServer()) return FdzAs(who == Who::A ? qb3fdz_test::kUserA : qb3fdz_test::kUserB, args);
        // On the server the system user stays the same and only the connection changes. The
        // previous env is put back afterwards, so later plain Fdz calls act as C again.
        const std::string mine = env;
        env = Chosen(who);
        FdzRun r = Fdz(args);
        env = mine;
        return r;
    }
    std::unique_ptr<qb3fdz_test::TeamDatabase> team;
};

INSTANTIATE_TEST_SUITE_P(Stores, OrderCommand, ::testing::Values(Where::Embedded, Where::Server),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             // The name becomes the last part of the test's name, as in
                             // Stores/OrderCommand.UsageAndUnknownOrders/Embedded, so one store
                             // can be picked with a filter.
                             return info.param == Where::Embedded ? "Embedded" : "Server";
                         });

TEST_P(OrderCommand, OneUserAloneCanDraftAndVoidButNotReviewOrApprove) {
    // User C drafts here and also makes every later attempt, so the review must fail on the
    // four-eyes rule, while the execution after it fails earlier, on the state.
    Draft("2027-001");
    FdzRun r = Fdz("order review 2027-001 --comment ok");
    EXPECT_EQ(r.status, 1);
    const std::string me = Name(Who::C);
    EXPECT_NE(r.err.find("review refused to " + me + ": " + me + " drafted the order"), std::string::npos) << r.err;
    r = Fdz("order execute 2027-001 station.fdz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the order is drafted"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(P("station")), sampleFdz);
    r = Fdz("order void 2027-001 --comment 'wrong CT ratio'");
    EXPECT_EQ(r.status, 0) << r.err;
    // a void order is not executed, and the file is untouched
    r = Fdz("order execute 2027-001 station.fdz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the order is void"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(P("station")), sampleFdz);
    // a number is taken once
    r = Fdz("order new station.fdz --number 2027-001 --from proposals/p.fdz --reason again");
    // Voiding does not free a number: the order stays in the store with its events, so a new draft
    // under 2027-001 is refused.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
    r = Fdz("order list --format json");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"state\": \"void\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"comment\": \"wrong CT ratio\""), std::string::npos) << r.out;
    // The filter goes by the current state. The order still has its drafted event, but it is void
    // now and so must not be listed as drafted.
    EXPECT_EQ(Fdz("order list --state drafted").out.find("2027-001"), std::string::npos);
}

TEST_P(OrderCommand, ProposalsAreCheckedAsAnImportIsAndBadOnesAreNotDrafted) {
    QB3_FDZ low = Sample();
    low.AC[0].fVal[0] = -1.0f;   // below the minimum of the change threshold, switched on
    // The OR sets the bit whatever the sample had there, unlike the XOR in SetUp, which flips it.
    // The mask with MSKA keeps to what the recorder offers, so the refusal is about the value and
    // not about availability, which has its own case below.
    low.AC[0].MSKB |= low.AC[0].MSKA & 1;
    WriteAll(dir / "proposals/low.fdz", Bytes(low));
    FdzRun r = Fdz("order new station.fdz --number 1 --from proposals/low.fdz --reason x");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("may not be below 0.5774"), std::string::npos) << r.err;   // import's own message
    // The first 100 bytes are far less than a settings record of 6028 bytes, so this proposal
    // fails for its size, before any single value could be judged.
    WriteAll(dir / "proposals/short.fdz", sampleFdz.substr(0, 100));
    EXPECT_EQ(Fdz("order new station.fdz --number 2 --from proposals/short.fdz --reason x").status, 1);
    QB3_FDZ offers = Sample();
    offers.AC[0].MSKA ^= 0x0800;   // availability is the recorder's, not the proposal's
    WriteAll(dir / "proposals/offers.fdz", Bytes(offers));
    r = Fdz("order new station.fdz --number 3 --from proposals/offers.fdz --reason x");
    EXPECT_EQ(r.status, 1) << r.out;
    // a table is imported into the file's settings as fdz import imports it
    ASSERT_EQ(Fdz("export station.fdz -o t.csv").status, 0);
    std::string table = ReadAll(dir / "t.csv");
    // The field is found by walking along the row of AC 1: past the unit ",V,", past the next
    // ",1,", and value is then the offset just behind it. The field runs to the following comma,
    // and that span is replaced by "-2".
    const std::size_t row = table.find("AC,1,change,");
    const std::size_t value = table.find(",1,", table.find(",V,", row) + 3) + 3;
    table.replace(value, table.find(',', value) - value, "-2");
    WriteAll(dir / "t.csv", table);
    r = Fdz("order new station.fdz --number 4 --from t.csv --reason x");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("t.csv:"), std::string::npos) << r.err;
    // The offset still holds, because nothing before it was changed, and the length 2 is that of
    // the "-2" written above. The same table with an acceptable value must now be taken.
    table.replace(value, 2, "3.5");
    WriteAll(dir / "t.csv", table);
    r = Fdz("order new station.fdz --number 5 --from t.csv --reason x");
    EXPECT_EQ(r.status, 0) << r.err;
    // The table alters only the one threshold, so one criterion is counted here, against two for
    // proposals/p.fdz.
    EXPECT_NE(r.out.find("1 criterion to change"), std::string::npos) << r.out;
    EXPECT_EQ(Fdz("order list").out.find("\n1 "), std::string::npos);   // nothing bad was drafted
    // A malformed number is a mistake in the command line and gives 2; a refused proposal gives 1.
    r = Fdz("order new station.fdz --number 'a b' --from t.csv --reason x");
    EXPECT_EQ(r.status, 2);
    // a proposal that changes nothing is no order
    WriteAll(dir / "proposals/same.fdz", sampleFdz);
    r = Fdz("order new station.fdz --number 6 --from proposals/same.fdz --reason x");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("the proposal changes nothing in station.fdz; order 6 not drafted"), std::string::npos) << r.err;
    EXPECT_EQ(Fdz("order show 6").status, 1);
}

// The whole way: user A drafts, B reviews, C approves and executes; each refusal of the
// four-eyes rule names its user.
TEST_P(OrderCommand, ThreeUsersDraftReviewApproveAndTheOrderIsExecutedAndChecked) {
    if (!ThreeUsers()) GTEST_SKIP() << "switching users needs root, and a folder that the second users can reach";
    const std::string a = Name(Who::A), b = Name(Who::B), c = Name(Who::C);
    // The steps run in sequence on one order, and each relies on the state the ones before it
    // left. A refused step must change nothing: after A's failed review the order is still
    // drafted, so B can review it. The refusals are strings because the users' names are known
    // only at run time.
    const struct {
        Who who;
        const char* args;
        int status;
        std::string refusal;
    } steps[] = {
        {Who::A, "order new station.fdz --number 2027-001 --from proposals/p.fdz --reason 'CT 600/5'", 0, ""},
        {Who::A, "order review 2027-001", 1, "review refused to " + a + ": " + a + " drafted the order"},
        {Who::B, "order review 2027-001 --comment checked", 0, ""},
        {Who::B, "order approve 2027-001", 1, "approval refused to " + b + ": " + b + " reviewed the order"},
        {Who::A, "order approve 2027-001", 1, "approval refused to " + a + ": " + a + " drafted the order"},
        {Who::C, "order execute 2027-001 station.fdz", 1, "execution refused to " + c + ": the order is reviewed"},
        {Who::C, "order approve 2027-001", 0, ""},
    };
    for (const auto& step : steps) {
        const FdzRun r = By(step.who, step.args);
        // This is an ASSERT because the following steps make no sense once one has gone
        // differently. The output of fdz is added to tell why.
        ASSERT_EQ(r.status, step.status) << step.args << "\n" << r.out << r.err;
        if (!step.refusal.empty()) {
            EXPECT_NE(r.err.find(step.refusal), std::string::npos) << r.err;
        }
    }
    // Drafting, reviewing and approving work on the store alone; the settings file is not written
    // before the execution.
    EXPECT_EQ(ReadAll(P("station")), sampleFdz);
    FdzRun r;

    r = Fdz("order show 2027-001");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2.887(V) → 3.500(V)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("共 2 项不同"), std::string::npos) << r.out;

    // C approved the order and now executes it as well, which is allowed: the four-eyes rule
    // covers the drafter, reviewer and approver, not the executor.
    r = Fdz("order execute 2027-001 station.fdz --comment 'on site'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A copy is kept because r is reused from here on, while the hash in this output is still
    // compared with the order list, the history's chain and the printout.
    const FdzRun executed = r;
    EXPECT_EQ(ReadAll(P("station")), Bytes(proposed));   // exactly the order's record
    r = Fdz("history station.fdz");
    EXPECT_NE(r.out.find("order 2027-001"), std::string::npos) << r.out;
    r = Fdz("order list --format json");
    EXPECT_NE(r.out.find("\"state\": \"executed\""), std::string::npos) << r.out;
    // The file had no history before, so the content found in it becomes version 0 and the
    // executed settings version 1. The order's event must carry that number and the hash that fdz
    // printed.
    EXPECT_NE(r.out.find("\"version\": 1, \"version_hash\": \"" + ExecutedHash(executed.out) + "\""),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"user\": \"" + a + "\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"user\": \"" + b + "\""), std::string::npos) << r.out;
    // the executed version's hash is the history's own
    r = Fdz("history station.fdz --verify --head " + ExecutedHash(executed.out));
    EXPECT_EQ(r.status, 0) << r.out;
    // an executed order is final
    EXPECT_EQ(Fdz("order void 2027-001").status, 1);
    EXPECT_EQ(Fdz("order execute 2027-001 station.fdz").status, 1);

    // The "@" after each name marks where it ends, so a longer name that merely begins the same
    // way would not be accepted.
    ExpectPrinted("2027-001", {"编制人：" + a + "@", "审核人：" + b + "@", "意见：checked", "批准人：" + c + "@",
                               "执行人：", "SHA-256: " + ExecutedHash(executed.out), "原因：CT 600/5"});

    r = Fdz("order check station.fdz");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("station.fdz: holds order 2027-001"), std::string::npos) << r.out;
    // A save made outside any order. The order itself stays executed, but the file no longer holds
    // its settings, which is what the audit has to report with status 1.
    ASSERT_EQ(Fdz("empty station.fdz").status, 0);
    r = Fdz("order check station.fdz");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("station.fdz: differs from order 2027-001 in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("退出 → 投入"), std::string::npos) << r.out;   // the file, then the order
    WriteAll(dir / "broken.fdz", "not a settings file");
    WriteAll(dir / "broken.scff", sampleScff);
    r = Fdz("order check station.fdz broken.fdz");
    // station.fdz still differs, which alone would give 1. A file that cannot be checked raises
    // the status for the whole call to 2, and it is named in the output beside the others.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("broken.fdz: cannot be checked"), std::string::npos) << r.out;
}

TEST_P(OrderCommand, AnOrderIsExecutedOnlyOntoItsRecordersFile) {
    if (!ThreeUsers()) GTEST_SKIP() << "switching users needs root, and a folder that the second users can reach";
    ASSERT_EQ(By(Who::A, "order new station.fdz --number 7 --from proposals/p.fdz --reason x").status, 0);
    ASSERT_EQ(By(Who::B, "order review 7").status, 0);
    ASSERT_EQ(Fdz("order approve 7").status, 0);
    // another recorder: the same settings, a configuration naming another recorder
    std::string other = sampleScff;
    // The explicit length 1 makes find look for the NUL byte itself; as a plain C string the
    // literal would be empty and would match at once. The assertion confirms that a NUL follows
    // somewhere after offset 112, where the text is changed next.
    const std::size_t at = other.find("\0", 112, 1);
    ASSERT_NE(at, std::string::npos);
    // Four bytes replace four, so the configuration keeps its length and everything behind the
    // name stays at its offset.
    other.replace(112, 4, "XYZ1");
    Write("other", sampleFdz, &other);
    // The altered pair must be in order by itself. Only then does the refusal below come from the
    // recorder's name and not from a damaged file.
    ASSERT_EQ(Fdz("check other.fdz").status, 0) << Fdz("check other.fdz").out;
    FdzRun r = Fdz("order execute 7 other.fdz");
    // The settings in both files are identical, so the configuration beside them is the only thing
    // that can tell the two recorders apart.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("order 7 is for "), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(P("other")), sampleFdz);
    // and the file of its recorder takes it
    EXPECT_EQ(Fdz("order execute 7 station.fdz").status, 0);
    // the other recorder has no executed order: the audit says so
    r = Fdz("order check station.fdz other.fdz --format json");
    // One file without an executed order is enough for status 1, although the other one holds its
    // order.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\"verdict\": \"holds\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"verdict\": \"none\""), std::string::npos) << r.out;
}

// An executed order names the history version that holds its bytes: where the history does
// not record the execution, the file is written but the order stays approved, and executing it
// again once the history records marks it.
// The store decides: an execution it refuses (here of an order voided after the program looked)
// is not marked, but the bytes written are recorded all the same.
TEST_P(OrderCommand, AnExecutionTheStoreRefusesIsRecordedButNotMarked) {
    Draft("1");
    ASSERT_EQ(Fdz("order void 1").status, 0);
    const std::string chosen = OnServer() ? team->As("carol") : "sqlite";
    // The store is opened in this process, so the choice has to be in its own environment; env
    // reaches only the fdz processes. It names the same user C as env does, and so the refusal
    // below carries that name.
    const qb3fdz_test::ScopedEnv history("QB3FDZ_HISTORY", chosen);
    std::string error;
    auto store = ord::Store::Chosen(P("station"), error);
    ord::Order o;
    ASSERT_TRUE(store && store->Get("1", o, error)) << error;
    // The prior content has to be taken before the file is written, because it is read from the
    // file and afterwards the found bytes would be gone.
    const qb3fdz::history::Prior before = qb3fdz::history::Prior::Of(P("station"));
    WriteAll(P("station"), Bytes(proposed));
    const ord::Execution e = ord::RecordExecution(P("station"), before, o, "");
    // Recording the version and marking the order are two separate results: the version is kept
    // because the bytes are already in the file, while the mark is refused with the reason in
    // markError.
    EXPECT_TRUE(e.recorded.ok) << e.recorded.error;
    EXPECT_FALSE(e.marked);
    EXPECT_NE(e.markError.find("execution refused to " + Name(Who::C) + ": the order is void"), std::string::npos)
        << e.markError;
    const FdzRun r = Fdz("history station.fdz");
    EXPECT_NE(r.out.find("order 1"), std::string::npos) << r.out << r.err;
    // Read again from the store, since the state that counts is the one kept there and not the one
    // in the copy handed to RecordExecution.
    ASSERT_TRUE(store->Get("1", o, error)) << error;
    EXPECT_EQ(o.Current(), ord::State::Void);
}

TEST_F(OrderFolder, AnOrderIsMarkedExecutedOnlyWithItsRecordedVersion) {
    ASSERT_EQ(Fdz("defaults station.fdz").status, 0);   // a history to damage
    Draft("1");
    std::string error;
    auto store = ord::Store::ForFolder(dir.path(), error);
    ASSERT_TRUE(store) << error;
    // The drafter may neither review nor approve, so other names are set for these two steps, and
    // no second system user is needed. The name is reset before the execution.
    qb3fdz::history::testing::SetOrderUser("reviewer");
    ASSERT_TRUE(store->Advance("1", ord::Action::Review, "", error)) << error;
    qb3fdz::history::testing::SetOrderUser("approver");
    ASSERT_TRUE(store->Advance("1", ord::Action::Approve, "", error)) << error;
    qb3fdz::history::testing::SetOrderUser(nullptr);
    // Uses a connection of its own and closes it before returning, so the edit is committed and no
    // lock is left when fdz opens the database next.
    const auto exec = [&](const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / qb3fdz::history::kDatabaseName).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // The newest version's number at the limit: the history refuses to record after it.
    exec("UPDATE versions SET number = 9223372036854775807 WHERE number = 1");
    // The largest signed 64-bit number has no successor, so the next version cannot be numbered.
    // The file is written all the same, and that is why the following checks expect status 1
    // together with the order's bytes in station.fdz.
    FdzRun r = Fdz("order execute 1 station.fdz");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("no history version records it; the order stays approved"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(P("station")), Bytes(proposed));
    ord::Order o;
    ASSERT_TRUE(store->Get("1", o, error)) << error;
    EXPECT_EQ(o.Current(), ord::State::Approved);

    exec("UPDATE versions SET number = 1 WHERE number = 9223372036854775807");
    // The file already holds the order's bytes from the first attempt; executing again still
    // records a version and marks the order.
    r = Fdz("order execute 1 station.fdz");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(store->Get("1", o, error)) << error;
    ASSERT_EQ(o.Current(), ord::State::Executed);
    // Version 0 is the content found by the defaults command, 1 the defaults themselves, and so
    // the execution is 2. The attempt that failed used up no number.
    EXPECT_EQ(o.events.back().version, 2);
    EXPECT_EQ(o.events.back().versionHash.size(), 64u);
}

// ------------------------------------------------------------------------ the store's form

long long UserVersion(const std::string& database) {
    // Returns -1 if the database cannot be opened or read, which equals none of the forms expected
    // below. Opening it read-only means that asking neither creates a missing file nor converts an
    // existing one.
    sqlite3* db = nullptr;
    long long v = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    // Reached after a failed open too, because SQLite normally hands out a handle even then and it
    // has to be closed.
    sqlite3_close(db);
    return v;
}

// A history that holds only versions keeps its form until the first order: reading orders
// changes nothing, the first draft adds the orders' tables, and the versions stay whole and
// go on being recorded. Objects planted beside the orders are refused as in the history.
TEST_F(OrderFolder, AHistoryOfVersionsTakesTheOrdersWithItsFirstDraft) {
    const std::string db = dir / qb3fdz::history::kDatabaseName;
    // A plain save creates a history with versions only, in form 2. The commands up to the first
    // draft must leave that number alone, including a review that looks for an order which does
    // not exist.
    ASSERT_EQ(Fdz("empty station.fdz").status, 0);
    ASSERT_EQ(UserVersion(db), 2);
    FdzRun r = Fdz("order list");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Fdz("order check station.fdz").status, 1);
    EXPECT_EQ(Fdz("order review 1").status, 1);
    EXPECT_EQ(UserVersion(db), 2) << "reading orders converts nothing";

    Draft("1");
    EXPECT_EQ(UserVersion(db), 3);
    // Once the orders are in, the form is 3, and ordinary saves must still be accepted on it and
    // continue the same chain of versions.
    ASSERT_EQ(Fdz("defaults station.fdz").status, 0) << "a history save on the orders' form";
    r = Fdz("history station.fdz --verify");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(Fdz("history station.fdz").out.find("fdz defaults"), std::string::npos);
    EXPECT_EQ(UserVersion(db), 3);

    // Each object comes with the statement that removes it, so one case does not affect the next
    // and the store is usable again for the check after the loop.
    const struct {
        const char* plant;
        const char* remove;
    } planted[] = {
        {"CREATE TRIGGER keep BEFORE INSERT ON order_events BEGIN SELECT RAISE(IGNORE); END", "DROP TRIGGER keep"},
        {"CREATE VIEW open_orders AS SELECT * FROM orders", "DROP VIEW open_orders"},
        {"CREATE INDEX orders_by_reason ON orders (reason)", "DROP INDEX orders_by_reason"},
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(p.plant);
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, p.plant, nullptr, nullptr, nullptr), SQLITE_OK);
        for (const char* command : {"order list", "order void 1", "order check station.fdz"}) {
            r = Fdz(command);
            EXPECT_NE(r.status, 0) << command;
            // Both outputs are searched because the commands differ in where they report: order
            // check writes its verdict on a file to standard output, while the others put their
            // refusals on standard error.
            EXPECT_NE((r.out + r.err).find("not trusted"), std::string::npos) << command << ": " << r.out << r.err;
        }
        ASSERT_EQ(sqlite3_exec(h, p.remove, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    r = Fdz("order list --format json");
    EXPECT_EQ(r.status, 0) << r.err;
    // The order is still drafted, so the "order void 1" attempted beside each planted object had
    // no effect.
    EXPECT_NE(r.out.find("\"state\": \"drafted\""), std::string::npos) << r.out;
}

// ------------------------------------------------------------------------ the store's chain

TEST_F(OrderFolder, AnEditedOrRemovedEventBreaksTheChainAndNothingIsDoneOnIt) {
    // Edits made with SQLite by hand, around this program: each is found where it was made.
    const struct {
        const char* edit;
        long long firstBad;
    } cases[] = {
        {"UPDATE order_events SET user = 'boss' WHERE id = 1", 1},
        {"UPDATE orders SET reason = 'other' WHERE number = '2'", 2},
        {"DELETE FROM order_events WHERE id = 2", 2},
        {"DELETE FROM orders WHERE number = '2'", 2},
        {"UPDATE orders SET record = zeroblob(70000) WHERE number = '2'", 2},   // never read whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        ::unlink((dir / qb3fdz::history::kDatabaseName).c_str());
        Draft("1");
        Draft("2");
        ASSERT_EQ(Fdz("order void 1").status, 0);
        std::string error;
        auto store = ord::Store::ForFolder(dir.path(), error);
        ASSERT_TRUE(store) << error;
        ord::ChainVerdict verdict;
        // The untouched chain is checked first. Without this, a store that was broken from the
        // start would pass the checks after the edit.
        ASSERT_TRUE(store->Verify(verdict, error)) << error;
        EXPECT_TRUE(verdict.whole) << verdict.problem;
        EXPECT_EQ(verdict.events, 3u);

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / qb3fdz::history::kDatabaseName).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.edit, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(store->Verify(verdict, error)) << error;
        EXPECT_FALSE(verdict.whole);
        EXPECT_EQ(verdict.firstBad, c.firstBad) << verdict.problem;
        // The chain is shared by the orders of the store, so a break in one stops work on the
        // others: with order 2 edited, even "order show 1" is refused, and the message names the
        // event.
        for (const char* command : {"order void 1", "order list", "order show 1"}) {
            const FdzRun r = Fdz(command);
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find("broken at event " + std::to_string(c.firstBad)), std::string::npos) << r.err;
        }
        EXPECT_EQ(Fdz("order check station.fdz").status, 2);
        // The store's connection is closed before its files are deleted, since SQLite must not
        // have a database removed while it is open. The -wal and -shm files go as well, because a
        // leftover WAL does not belong to the database the next case creates under the same name.
        store.reset();
        for (const char* s : {"", "-wal", "-shm"}) ::unlink((dir / (std::string(qb3fdz::history::kDatabaseName) + s)).c_str());
    }
}

TEST_P(OrderCommand, UsageAndUnknownOrders) {
    // Status 2 marks a command line that cannot be understood, such as a missing --from or an
    // unknown state. Status 1 below is for a well-formed request that the store cannot satisfy.
    EXPECT_EQ(Fdz("order").status, 2);
    EXPECT_EQ(Fdz("order frobnicate 1").status, 2);
    EXPECT_EQ(Fdz("order new station.fdz --number 1 --reason x").status, 2);   // no --from
    EXPECT_EQ(Fdz("order list --state done").status, 2);
    EXPECT_EQ(Fdz("order check").status, 2);
    FdzRun r = Fdz("order review 9");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("there is no order 9"), std::string::npos) << r.err;
    r = Fdz("order list");
    EXPECT_EQ(r.status, 0) << r.err;   // a folder without orders lists none
    r = Fdz("order check station.fdz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no executed order of "), std::string::npos) << r.out;
    EXPECT_EQ(Fdz("order --help").status, 0);
}

// ------------------------------------------------------------------------ the server's functions

// What a client could send the server past fdz: only the functions write the orders, and they
// hold the table of moves and the four-eyes rule against session_user themselves.
TEST(TeamOrders, OnlyTheFunctionsWriteOrdersAndTheyKeepFourEyesWhateverTheClient) {
    qb3fdz_test::TeamDatabase db;
    QB3FDZ_NEED_TEAM_SERVER(db);
    // 6028 zero bytes, written as SQL. The draft with them is accepted, so the server's function
    // looks at the length of a record and leaves the judgement of its values to the program.
    const std::string record = "decode(repeat('00', 6028), 'hex')";
    // The number comes with its own quotes and the bytes as an SQL expression, so a step can pass
    // a hostile number such as 'x''; --' as one properly quoted string.
    const auto draft = [&](const std::string& number, const std::string& bytes) {
        return "SELECT qb3fdz_order_draft(" + number + ", 'S', 'R', '/f', " + bytes + ", 'why', '', 'h')";
    };
    const auto advance = [](const char* action) {
        return std::string("SELECT qb3fdz_order_advance('1', '") + action + "', '', 'h')";
    };
    const auto execute = [](const std::string& recorder, const std::string& bytes) {
        return "SELECT * FROM qb3fdz_order_execute('S', " + recorder + ", NULL, NULL, '/f', 't', 'u', 'h', 'order 1',"
               " '', NULL, " + bytes + ", NULL, '1', '')";
    };
    // The statements run in this sequence against one database, each over a connection of the
    // named user. Accepted ones move order 1 along; refused ones must leave it where it was, or
    // the steps after them would get another answer.
    const struct {
        const char* user;
        std::string statement;
        const char* refusal;   // null: accepted
    } steps[] = {
        {"alice", "INSERT INTO qb3fdz_orders VALUES ('1', 'S', 'R', '/f', " + record + ", 'why')", "permission denied"},
        {"alice", draft("'1'", record), nullptr},
        {"alice", "UPDATE qb3fdz_order_events SET db_user = 'bob'", "permission denied"},
        {"alice", "DELETE FROM qb3fdz_order_events", "permission denied"},
        {"alice", "UPDATE qb3fdz_order_chain SET last_id = 0", "permission denied"},
        {"alice", "SELECT qb3fdz_order_event('1', 'reviewed', '', 'h', NULL, NULL)", "permission denied"},
        {"alice", advance("review"), "order 1: review refused to alice: alice drafted the order"},
        {"bob", advance("approve"), "order 1: approval refused to bob: the order is drafted"},
        {"outsider", advance("review"), "permission denied"},
        {"bob", advance("review"), nullptr},
        {"bob", advance("approve"), "order 1: approval refused to bob: bob reviewed the order"},
        {"alice", advance("approve"), "order 1: approval refused to alice: alice drafted the order"},
        {"carol", execute("'R'", record), "order 1: execution refused to carol: the order is reviewed"},
        {"carol", advance("approve"), nullptr},
        {"carol", execute("'R'", "decode(repeat('01', 6028), 'hex')"), "the settings written are not the order's record"},
        {"carol", execute("'other'", record), "order 1 is for S / R, not for S / other"},
        {"carol", execute("'R'", record), nullptr},
        {"alice", advance("void"), "order 1: voiding refused to alice: the order is executed"},
        {"alice", draft("'1'", record), "order 1 exists already"},
        {"alice", draft("'x''; --'", record), "is not an order number"},
        {"alice", draft("'2'", "decode('00', 'hex')"), "one settings record of 6028 bytes"},
    };
    for (const auto& step : steps) {
        std::string error;
        const bool done = db.Run(step.statement, &error, step.user);
        // An accepted step must succeed and a refused one must fail; only for the latter is the
        // error text compared.
        EXPECT_EQ(done, step.refusal == nullptr) << step.user << ": " << step.statement << "\n" << error;
        if (step.refusal) {
            EXPECT_NE(error.find(step.refusal), std::string::npos) << step.statement << "\n" << error;
        }
    }
    // The events name the database's users, and the server's chain is the one this program checks.
    const qb3fdz_test::ScopedEnv chosen("QB3FDZ_HISTORY", db.As("alice"));
    std::string error;
    auto store = ord::Store::Chosen({}, error);
    ASSERT_TRUE(store && store->Server()) << error;
    EXPECT_EQ(store->User(), "alice");
    ord::ChainVerdict verdict;
    ASSERT_TRUE(store->Verify(verdict, error)) << error;
    EXPECT_TRUE(verdict.whole) << verdict.problem;
    // The four accepted statements are the draft, the review, the approval and the execution. None
    // of the refused ones may have left an event behind.
    EXPECT_EQ(verdict.events, 4u);
    ord::Order o;
    ASSERT_TRUE(store->Get("1", o, error)) << error;
    ASSERT_EQ(o.events.size(), 4u);
    // carol appears twice because she both approved and executed the order.
    const char* const users[] = {"alice", "bob", "carol", "carol"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(o.events[i].user, users[i]);
    EXPECT_EQ(o.Current(), ord::State::Executed);
    // No version of S / R existed before, so the execution's version is the first and has number
    // 0. In the station folder it was 1, because there the content found in the file was recorded
    // ahead of it.
    EXPECT_EQ(o.events.back().version, 0);
    qb3fdz::history::pq::Result hash;
    ASSERT_TRUE(db.Run("SELECT hash FROM versions WHERE station = 'S' AND recorder = 'R' AND number = 0", &error,
                       "alice", &hash)) << error;
    // The hash in the order's event has to be the one stored with the version itself, read here
    // straight from the versions table.
    EXPECT_EQ(o.events.back().versionHash, hash.Text(0, 0));
    EXPECT_GT(qb3fdz::history::UtcSeconds(o.events.back().time), 0) << "the server's time in the history's form: " << o.events.back().time;
}

// Programs that act on the server's orders at once: each finds the store whole (its reads are
// one snapshot), and each does what it was asked.
class TeamOrdersAtOnce : public OrderFolder {};

TEST_F(TeamOrdersAtOnce, DraftsAndVoidsMadeAtOnceAllSucceedOnOneWholeChain) {
    qb3fdz_test::TeamDatabase db;
    QB3FDZ_NEED_TEAM_SERVER(db);
    const auto atOnce = [&](const std::string& user, const std::string& action) {
        // The script empties the errors file, starts the 16 commands in the background and waits
        // for them. Only their error output is kept, appended so that programs writing at once do
        // not overwrite each other, and an empty result means that none complained.
        std::string script = "cd " + dir.path() + " && export QB3FDZ_HISTORY='" + db.As(user) + "' && : >errors";
        for (int i = 0; i < 16; ++i) {
            std::string words = action;
            // The first capital N in the words is the placeholder: "void N --comment no" becomes
            // "void P3 --comment no" for the fourth program. An action must therefore have no
            // other capital N before it.
            words.replace(words.find('N'), 1, "P" + std::to_string(i));
            script += " && { " QB3FDZ_BIN_DIR "/fdz order " + words + " >/dev/null 2>>errors & }";
        }
        return RunShell(script + " && wait && cat errors");
    };
    FdzRun r = atOnce("alice", "new station.fdz --number N --from proposals/p.fdz --reason x");
    EXPECT_EQ(r.out, "") << "every draft is made";
    // The drafts are finished by now, since the script ended with wait, so the voids compete only
    // with one another. bob may void what alice drafted, as voiding is open to anyone.
    r = atOnce("bob", "void N --comment no");
    EXPECT_EQ(r.out, "") << "every order is voided";
    const qb3fdz_test::ScopedEnv chosen("QB3FDZ_HISTORY", db.As("alice"));
    std::string error;
    auto store = ord::Store::Chosen({}, error);
    ASSERT_TRUE(store) << error;
    ord::ChainVerdict verdict;
    ASSERT_TRUE(store->Verify(verdict, error)) << error;
    EXPECT_TRUE(verdict.whole) << verdict.problem;
    // 16 drafts and 16 voids make 32 events. Together with the whole chain this shows that no
    // event was lost or attached to the same predecessor twice.
    EXPECT_EQ(verdict.events, 32u);
    std::vector<ord::Order> orders;
    ASSERT_TRUE(store->List(orders, error)) << error;
    ASSERT_EQ(orders.size(), 16u);
    for (const ord::Order& o : orders) EXPECT_EQ(o.Current(), ord::State::Void) << o.number;
}

// A team history made before orders takes them when its owner runs setup again.
TEST(TeamOrders, SetupRunAgainBringsTheOrdersToAnEarlierTeamHistory) {
    qb3fdz_test::TeamDatabase db;
    QB3FDZ_NEED_TEAM_SERVER(db);
    std::string error;
    // Takes the database back to schema version 1 by removing the orders' tables and functions and
    // setting the version number, leaving the versions of settings in place.
    for (const char* drop : {"DROP TABLE qb3fdz_order_events, qb3fdz_order_chain, qb3fdz_orders",
                             "DROP FUNCTION qb3fdz_order_execute, qb3fdz_order_advance, qb3fdz_order_draft,"
                             " qb3fdz_order_lock, qb3fdz_order_event, qb3fdz_order_event_hash, qb3fdz_order_digest",
                             "UPDATE qb3fdz_schema SET version = 1"})
        ASSERT_TRUE(db.Run(drop, &error)) << drop << ": " << error;
    const std::string env = "QB3FDZ_HISTORY='" + db.As("alice") + "'";
    FdzRun r = RunFdz("order list", env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("its owner runs fdz setup-history again"), std::string::npos) << r.err;
    std::string done;
    // The connection is the owner's, as the message above asks for. The second call below finds
    // nothing to do and must say so in different words.
    ASSERT_TRUE(qb3fdz::history::SetupServerHistory(db.As("qb3fdz_owner"), "engineers", done, error)) << error;
    EXPECT_NE(done.find("brought up to date (schema version 2)"), std::string::npos) << done;
    r = RunFdz("order list", env);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(qb3fdz::history::SetupServerHistory(db.As("qb3fdz_owner"), "engineers", done, error)) << error;
    EXPECT_NE(done.find(": team history up to date (schema version 2)"), std::string::npos) << done;
    // Drafting as alice, and not as the owner, shows that the setup also gave the engineers the
    // right to call the new functions.
    EXPECT_TRUE(db.Run("SELECT qb3fdz_order_draft('1', 'S', 'R', '/f', decode(repeat('00', 6028), 'hex'), 'why', '',"
                       " 'h')", &error, "alice")) << error;
}

// Edits by the database's owner, around the functions: the chain finds each where it was made,
// and nothing is done on such a store.
TEST(TeamOrders, AnEditedOrRemovedEventBreaksTheServersChain) {
    const struct {
        const char* edit;
        long long firstBad;
    } cases[] = {
        {"UPDATE qb3fdz_order_events SET db_user = 'boss' WHERE id = 1", 1},
        {"UPDATE qb3fdz_orders SET reason = 'other' WHERE number = '2'", 2},
        {"DELETE FROM qb3fdz_order_events WHERE id = 2", 2},
        {"UPDATE qb3fdz_orders SET record = decode(repeat('00', 70000), 'hex') WHERE number = '2'", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        // Declared inside the loop, so each edit starts from a new database and the event numbers
        // begin at 1 again.
        qb3fdz_test::TeamDatabase db;
        QB3FDZ_NEED_TEAM_SERVER(db);
        std::string error;
        for (const char* number : {"1", "2"})
            ASSERT_TRUE(db.Run(std::string("SELECT qb3fdz_order_draft('") + number +
                                   "', 'S', 'R', '/f', decode(repeat('00', 6028), 'hex'), 'why', '', 'h')",
                               &error, "alice")) << error;
        // This is event 3, after the two drafts. An edit to the first or second event therefore
        // has at least one later event behind it.
        ASSERT_TRUE(db.Run("SELECT qb3fdz_order_advance('1', 'void', '', 'h')", &error, "bob")) << error;
        // Run without a user's name, so not as one of the engineers: they are denied permission to
        // change the event table at all, as the steps in the first of these tests show.
        ASSERT_TRUE(db.Run(c.edit, &error)) << error;
        const qb3fdz_test::ScopedEnv chosen("QB3FDZ_HISTORY", db.As("alice"));
        auto store = ord::Store::Chosen({}, error);
        ASSERT_TRUE(store) << error;
        ord::ChainVerdict verdict;
        ASSERT_TRUE(store->Verify(verdict, error)) << error;
        EXPECT_FALSE(verdict.whole);
        EXPECT_EQ(verdict.firstBad, c.firstBad) << verdict.problem;
        // Both commands must stop at the break even when the damaged event belongs to the other
        // order: in the first case event 1 drafted order 1, yet voiding order 2 is refused.
        for (const char* command : {"order void 2", "order list"}) {
            const FdzRun r = RunFdz(command, "QB3FDZ_HISTORY='" + db.As("alice") + "'");
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find("broken at event " + std::to_string(c.firstBad)), std::string::npos) << r.err;
        }
    }
}

}  // namespace
