#pragma once
// What a program start answers: the result codes a caller checks, and the reason of a failed start in
// plain words, as the error box shows it after "Cannot start ...:". Also the one rule for showing an
// outside text (a program's output, a file name) without its control characters doing anything.

#include <QString>
#include <cstdint>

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

// What a start did: its result and, when it failed, the reason in plain words.
struct TShellStart {
    uint16_t result = 0;
    QString reason;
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
