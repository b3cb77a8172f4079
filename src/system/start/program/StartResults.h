#pragma once
// What a program start answers: the result codes a caller checks, and the reason of a failed start in
// plain words, as the error box shows it after "Cannot start ...:". Also the one rule for showing an
// outside text (a program's output, a file name) without its control characters doing anything.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// The results of a start: above 32 is success, 32 or less an error code.
namespace ShellResult {
constexpr uint16_t OutOfResources = 0; // fork, pipe or memory failed; argument list too long
constexpr uint16_t FileNotFound = 2;   // empty program text, no such file, bare name not on PATH
constexpr uint16_t PathNotFound = 3;   // a directory part or the working directory does not exist
constexpr uint16_t AccessDenied = 5;   // a directory, a special file, no permission, not runnable
constexpr uint16_t NoAssociation = 31; // a document, and no xdg-open on PATH
constexpr uint16_t Started = 33;       // every successful start
constexpr bool Succeeded(uint16_t result)
{
    return result > 32;
}
} // namespace ShellResult

// A watched program while it runs, as the one who started it sees it: what it has written so far,
// and the way to end it (it and only it). Once the program has ended, Stop does nothing.
class TRunningProgram {
public:
    TRunningProgram() = default;
    virtual ~TRunningProgram() = default;
    TRunningProgram(const TRunningProgram &) = delete;
    TRunningProgram &operator=(const TRunningProgram &) = delete;
    virtual bool Running() const = 0;
    // The last lines it has written so far, as its exit event will have them.
    virtual QStringList OutputSoFar() const = 0;
    // Asks it to end, and ends it by force a few seconds later if it has not; its exit event then
    // says that it was stopped.
    virtual void Stop() = 0;
    // Still setting itself up, before the program proper runs (Wine making a new prefix): its time so
    // far says nothing about the program.
    virtual bool Preparing() const { return false; }
};

// What a start did: its result and, when it failed, the reason in plain words. A watched start that
// runs also hands out the program while it runs.
struct TShellStart {
    uint16_t result = 0;
    QString reason;
    std::shared_ptr<TRunningProgram> running;
};

// The failures that the parts of the program start report.
namespace StartResults {
TShellStart Started();
TShellStart Failure(uint16_t result, const QString &reason);
// The system's own words for an errno value.
QString SystemText(int error);
// A program file that could not be looked at (`error` from stat): a missing file is told from a
// missing directory, because the user fixes them in different places.
TShellStart FailureOfMissing(const QString &absolutePath, int error);
// A spawn that reached exec and failed there: what the system said about running the file.
TShellStart FailureOfSpawn(int error);
} // namespace StartResults
