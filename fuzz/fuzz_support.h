// Helpers shared by the fuzz targets: the input as a file and as a descriptor, property
// checks that count as findings, and the queries a host runs over a configuration it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include <qb3fdz/qb3fdz.h>

#include "platform/testing.h"

namespace qb3fdz::fuzz {

// Called from each target's LLVMFuzzerInitialize: durable replacement without flushing (the
// work folder is a memory file system; flushing would only cost time) and the work folder.
void Setup();

// A folder of this process's own (in /dev/shm when there is one, else $TMPDIR or /tmp),
// removed when the process exits normally.
const std::string& WorkFolder();

// Writes bytes to the file name in the work folder (replacing it) and returns its path.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// An anonymous in-memory file holding bytes, positioned at its start; closed on destruction.
class MemFd {
public:
    MemFd(const std::uint8_t* data, std::size_t size);
    ~MemFd();
    MemFd(const MemFd&) = delete;
    MemFd& operator=(const MemFd&) = delete;
    int fd() const { return m_fd; }
    void Rewind() const;

private:
    int m_fd = -1;
};

// A property that must hold: when it does not, the input is a finding (the process aborts
// with the message, and libFuzzer keeps the input).
#define QB3FDZ_FUZZ_CHECK(cond, ...)                                                   \
    do {                                                                               \
        if (!(cond)) ::qb3fdz::fuzz::Fail(__FILE__, __LINE__, #cond, "" __VA_ARGS__);  \
    } while (0)
[[noreturn]] void Fail(const char* file, int line, const char* cond, const char* what);

// The bytes Save writes to a memory file (empty when Save fails).
std::vector<BYTE> SavedImage(CSCFFile& cfg);

// Reads a configuration from bytes through a memory file (the CFile path, any format).
BOOL ReadFromMemory(CSCFFile& cfg, const std::uint8_t* data, std::size_t size);

// What must hold of a configuration after any read, whether it succeeded or not: counts
// within the boards, every counted channel reachable, a save that succeeds.
void CheckConfigInvariants(CSCFFile& cfg);

// Runs the queries a host and the settings pages run over a configuration; the results are
// not checked, only that none of them reads out of bounds or behaves undefinedly.
void ExerciseQueries(CSCFFile& cfg);

// After a successful read: saving is repeatable, the saved image reads back and saves the
// same bytes again, and a copy saves the same bytes.
void CheckRoundTrip(CSCFFile& cfg);
// The part of it that concerns what a converter made: the saved image reads back and saves
// the same bytes (saving twice and copying are the native targets' concern).
void CheckSavedReadsBack(CSCFFile& cfg);

// Mending of mutated inputs, for the custom mutators of the targets by path: the heads'
// offsets and sizes (and the settings file's size and magic) made consistent again, so that
// the checks pass and the readers behind them see the mutations. Each returns the new size,
// at most maxSize; an input that cannot be mended within maxSize is left as it is.
std::size_t MendScff(std::uint8_t* data, std::size_t size, std::size_t maxSize);
std::size_t MendCon(std::uint8_t* data, std::size_t size, std::size_t maxSize);
std::size_t MendFdz(std::uint8_t* data, std::size_t size, std::size_t maxSize);

}  // namespace qb3fdz::fuzz

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// Defines the target's custom mutator: libFuzzer's own mutation, then, for every other
// input, the mending.
#define QB3FDZ_FUZZ_MENDING_MUTATOR(mend)                                                              \
    extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,               \
                                                   std::size_t maxSize, unsigned int seed) {           \
        size = LLVMFuzzerMutate(data, size, maxSize);                                                  \
        return (seed & 1) ? mend(data, size, maxSize) : size;                                          \
    }
