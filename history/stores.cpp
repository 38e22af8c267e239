// Choosing the history, and the embedded history behind the store interface.
#include "history/stores.h"

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "history/changes.h"
#include "history/pq.h"

namespace qb3fdz::history {

namespace {

// Strips spaces, tabs and the carriage return that getline leaves on a CRLF line, at both ends
// only. Text made of nothing else comes back empty.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of `history =` in a configuration file; false when the file or the key is absent.
bool HistoryLine(const std::string& file, std::string& value) {
    std::ifstream in(file);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        // A # or ; opens a comment only as the first character; later in a line it stays part of
        // the value. Section headers are passed over, so the key counts under whichever section it
        // stands.
        if (t.empty() || t[0] == '#' || t[0] == ';' || t[0] == '[') continue;
        // Splitting at the first = keeps the ones inside a connection string: "history = host=db
        // dbname=x" gives the value "host=db dbname=x".
        const std::size_t eq = t.find('=');
        if (eq == std::string::npos || Trim(t.substr(0, eq)) != "history") continue;
        value = Trim(t.substr(eq + 1));
        // One matching pair of quotes is removed, so an 8-character "sqlite" with its quotes
        // becomes the 6 characters inside. The size test keeps a lone quote from being taken as
        // both ends of a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        found = true;   // the last one counts
    }
    return found;
}

std::string UserConfigFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated as unset. Without an absolute HOME either, the path
    // below starts at /.config, so the result never depends on the working directory.
    if (config && config[0] == '/') return std::string(config) + "/qb3fdz/qb3fdz.conf";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "") + "/.config/qb3fdz/qb3fdz.conf";
}

// Names from a head field: up to its NUL, without the spaces that pad it.
std::string HeadText(const char* field, std::size_t size) {
    // strnlen bounds the read at the field's size, because a name that fills the field has no NUL.
    return Trim(GbkToUtf8(std::string(field, strnlen(field, size))));
}

// Adapts a History to the Versions interface and owns it. Pending and Outbox keep the base's empty
// answers, since nothing here queues versions.
class EmbeddedVersions final : public Versions {
public:
    explicit EmbeddedVersions(std::unique_ptr<History> h) : m_h(std::move(h)) {}
    std::string Where() const override { return m_h->Where().database; }
    std::string Key() const override { return m_h->File(); }
    bool Fallback() const override { return m_h->Where().fallback; }
    bool List(std::vector<Version>& out, std::string& error) override { return m_h->List(out, error); }
    bool Get(long long number, Version& out, std::string& error) override { return m_h->Get(number, out, error); }
    std::string File() const override { return m_h->File(); }
    bool Verify(Verdict& out, std::string& error, const std::string& head) override {
        return m_h->Verify(out, error, head);
    }

private:
    std::unique_ptr<History> m_h;
};

class Embedded final : public Store {
public:
    bool Server() const override { return false; }
    using Store::Record;
    // Declaring this overload alone would hide the base's overload that takes a CQB3FDZFile; the
    // using declaration keeps both callable on an Embedded.
    Recorded Record(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                    const std::string& origin, const std::string& hostText, CSCFFile* config) override {
        return RecordSave(path, before, content, size, origin, hostText, config);
    }
    std::unique_ptr<Versions> Open(const std::string& path, std::string& error, bool* noneYet) override {
        auto h = History::Open(path, error, noneYet);
        if (!h) return nullptr;
        return std::make_unique<EmbeddedVersions>(std::move(h));
    }
};

}  // namespace

// The first source that is present decides alone; sources are not merged. A QB3FDZ_HISTORY that is
// set but empty still counts as present, so no file is read and the embedded history is chosen.
Choice ChooseHistory() {
    Choice c;
    std::string value;
    if (const char* env = std::getenv("QB3FDZ_HISTORY")) {
        value = Trim(env);
        c.from = "QB3FDZ_HISTORY";
    } else if (const std::string user = UserConfigFile(); HistoryLine(user, value)) {
        // An empty "history =" in the user's file also ends up here: it selects the embedded
        // history and hides the setting in /etc.
        c.from = user;
    } else if (HistoryLine("/etc/qb3fdz/qb3fdz.conf", value)) {
        c.from = "/etc/qb3fdz/qb3fdz.conf";
    }
    // The comparison is exact, so "SQLite" does not match and goes on to the connection string
    // test.
    if (value.empty() || value == "sqlite") return c;
    if (!pq::IsConnectionString(value)) {
        // The value may hold a password in a form libpq does not take: it is not repeated.
        c.error = "the history chosen in " + c.from +
                  " is neither \"sqlite\" nor a PostgreSQL connection string (postgresql://... or host=... dbname=...)";
        return c;
    }
    // Reached only with an accepted connection string, so server being true implies that conninfo
    // is filled.
    c.server = true;
    c.conninfo = value;
    return c;
}

std::unique_ptr<Store> EmbeddedStore() { return std::make_unique<Embedded>(); }

std::unique_ptr<Store> ChosenStore(std::string& error) {
    // The configuration is read again on each call, so an edit takes effect with the next store
    // chosen. error is written here only when the choice is wrong.
    const Choice c = ChooseHistory();
    if (!c.error.empty()) {
        error = c.error;
        return nullptr;
    }
    return c.server ? ServerStore(c.conninfo) : EmbeddedStore();
}

Recorded Store::Record(const std::string& path, const Prior& before, CQB3FDZFile& written, const std::string& origin,
                       const std::string& hostText) {
    // Reduces the file object to its stored bytes and hands them to the virtual overload, so each
    // store implements only that one. An empty form ends here, before a store is asked to write.
    // The bytes belong to this call: an implementation must not keep the pointer.
    const std::vector<BYTE> stored = StoredForm(written);
    if (stored.empty()) {
        Recorded r;
        r.error = "no settings record to record";
        return r;
    }
    return Record(path, before, stored.data(), stored.size(), origin, hostText, written.SCFFile());
}

namespace {

// Records through the chosen store; a wrong choice is the failure.
template <typename... Args>
Recorded RecordThroughChosen(Args&&... args) {
    std::string error;
    auto store = ChosenStore(error);
    if (!store) {
        Recorded r;
        // The text goes into failure as well because ChineseReasonOf reads r.failure, not r.error.
        r.error = r.failure.text = error;
        return r;
    }
    // Forwarding lets the argument types pick the overload, bytes or CQB3FDZFile. The file object
    // stays an lvalue, as its non-const reference parameter requires.
    return store->Record(std::forward<Args>(args)...);
}

}  // namespace

Recorded RecordChosen(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                      const std::string& origin, const std::string& hostText, CSCFFile* config) {
    return RecordThroughChosen(path, before, content, size, origin, hostText, config);
}

Recorded RecordChosen(const std::string& path, const Prior& before, CQB3FDZFile& written, const std::string& origin,
                      const std::string& hostText) {
    return RecordThroughChosen(path, before, written, origin, hostText);
}

std::unique_ptr<Versions> OpenChosen(const std::string& path, std::string& error, bool* noneYet) {
    // Cleared before the store is chosen, so that a wrong choice, which returns null too, is not
    // taken for a file without versions.
    if (noneYet) *noneYet = false;
    auto store = ChosenStore(error);
    return store ? store->Open(path, error, noneYet) : nullptr;
}

std::string ChineseReasonOf(const Recorded& r) {
    // Only a version that was not queued has its failure translated; a queued one names the outbox
    // instead. The pieces are converted from UTF-8 one by one, so the joined text is GBK
    // throughout.
    if (!r.queued) return ChineseReason(r.failure);
    return Utf8ToGbk("无法连接修改记录服务器，此版本暂存在待发送队列 ") + Utf8ToGbk(r.place.database) +
           Utf8ToGbk("，下次连接时发送");
}

bool RecorderKey(CSCFFile& config, std::string& station, std::string& recorder, std::string& error) {
    const QB2FSCF_HEAD* head = config.GetHead();
    station = head ? HeadText(head->szStation, sizeof head->szStation) : std::string();
    recorder = head ? HeadText(head->szRecorder, sizeof head->szRecorder) : std::string();
    // Both names are needed; one missing is enough to fail. A missing head or a field of spaces
    // counts as an empty name, and the outputs are set even when false is returned.
    if (!station.empty() && !recorder.empty()) return true;
    error = "the configuration names no station or no recorder (szStation, szRecorder): the team history keeps "
            "a recorder's versions under those names";
    return false;
}

}  // namespace qb3fdz::history
