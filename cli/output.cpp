// Standard output and error of fdz: converted to the locale's character set, and checked.
#include "cli/output.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <unistd.h>

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "platform/messages.h"

namespace fdz {
namespace {

// The character set of the terminal, empty for UTF-8 (or when the locale does not say).
std::string OutputCharset() {
    if (!std::setlocale(LC_CTYPE, "")) return {};
    const char* codeset = ::nl_langinfo(CODESET);
    std::string cs = codeset ? codeset : "";
    std::setlocale(LC_CTYPE, "C");   // the commands' own formatting stays byte-wise
    // "ANSI_X3.4-1968" is the C locale's: nothing was chosen, UTF-8 is kept.
    if (cs.empty() || cs == "UTF-8" || cs == "utf8" || cs == "ANSI_X3.4-1968") return {};
    return cs;
}

// Writes all bytes to a descriptor; 0 or the errno.
int Put(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// What a command prints to one stream, gathered in memory.
class Captured {
public:
    explicit Captured(FILE*& stream) : m_stream(stream), m_real(stream) {
        m_memory = ::open_memstream(&m_text, &m_size);
        if (m_memory) m_stream = m_memory;
    }
    ~Captured() { std::free(m_text); }
    // The text gathered; the stream is the real one again.
    std::string Take() {
        m_stream = m_real;
        if (!m_memory) return {};
        std::fclose(m_memory);
        m_memory = nullptr;
        return m_text ? std::string(m_text, m_size) : std::string();
    }
    bool Ok() const { return m_memory != nullptr; }

private:
    FILE*& m_stream;
    FILE* m_real;
    FILE* m_memory = nullptr;
    char* m_text = nullptr;
    std::size_t m_size = 0;
};

bool g_keepOutputUtf8 = false;

}  // namespace

void KeepOutputUtf8() { g_keepOutputUtf8 = true; }

void Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int RunWithCheckedOutput(int (*run)(void* context), void* context) {
    const std::string charset = OutputCharset();
    // The commands' UTF-8 is gathered and written as a whole at the end: a character never
    // arrives cut in two by the conversion, and a write that fails gives its own reason.
    Captured out(stdout), err(stderr);
    if (!out.Ok() || !err.Ok()) {
        out.Take();
        err.Take();
        std::fprintf(stderr, "%s", qb3fdz::Tr("fdz: out of memory\n"));
        return 1;
    }
    const int status = run(context);
    const std::string outText = g_keepOutputUtf8 ? out.Take() : qb3fdz::Utf8ToCharset(out.Take(), charset);
    const std::string errText = qb3fdz::Utf8ToCharset(err.Take(), charset);
    const int outError = Put(STDOUT_FILENO, outText);
    (void)Put(STDERR_FILENO, errText);
    if (outError || ::close(STDOUT_FILENO) != 0) {
        const int e = outError ? outError : errno;
        const std::string message = qb3fdz::Utf8ToCharset(
            qb3fdz::Format(qb3fdz::Tr("fdz: the output could not be written: %s\n"), qb3fdz::platform::ErrorText(e).c_str()),
            charset);
        (void)Put(STDERR_FILENO, message);
        return status == 0 ? 1 : status;
    }
    return status;
}

}  // namespace fdz
