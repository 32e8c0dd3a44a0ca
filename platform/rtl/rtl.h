// The run-time library the windows are written against: text/number
// conversions, date and time, and the platform's exception classes.
//
// Strings are std::string holding UTF-8 (the Linux counterpart of the
// Windows code page the texts were written for).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// ---- exceptions -----------------------------------------------------------

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    ~Exception() override = default;
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// "'x' is not a valid integer value"
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// What a file error is, apart from its text, so that a program can word it
// in its own language without reading the text.
enum class FileAction {
    Read,            // the file could not be read
    Write,           // the file could not be created or written
    WriteTemporary,  // the temporary beside it could not be made or written
    Replace          // the temporary could not be renamed over it
};

enum class FileCause {
    Unknown,          // only the message says why (a program's own message)
    System,           // the system refused: error holds the errno
    NotARegularFile,  // a pipe, a device, a socket
    TooLarge          // more than limit bytes
};

struct FileFailure {
    FileAction action = FileAction::Read;
    FileCause cause = FileCause::Unknown;
    int error = 0;            // the errno, for FileCause::System
    std::string file;         // the file that failed, as a full path
    std::string other;        // the file a temporary was for, or the one that replaces it
    std::uint64_t limit = 0;  // for FileCause::TooLarge
};

// A file error; Message() is the platform's text, Failure() its parts.
class EFileError : public Exception {
public:
    explicit EFileError(std::string message) : Exception(std::move(message)) {}
    EFileError(std::string message, FileFailure failure)
        : Exception(std::move(message)), failure_(std::move(failure)) {}
    const FileFailure& Failure() const noexcept { return failure_; }

private:
    FileFailure failure_;
};

// Raised when a file cannot be opened for reading.
class EFOpenError : public EFileError {
public:
    using EFileError::EFileError;
};

// Raised when a file cannot be created or written.
class EFCreateError : public EFileError {
public:
    using EFileError::EFileError;
};

// ---- number formats -------------------------------------------------------

// Settings taken from the user's locale once at start (LoadFormatSettings);
// a test may set DecimalSeparator directly.
struct TFormatSettings {
    char DecimalSeparator = '.';
};
extern TFormatSettings FormatSettings;

// Fills FormatSettings from the environment's locale (LC_ALL, LC_NUMERIC, LANG).
void LoadFormatSettings();

// Decimal text to integer; surrounding blanks and a sign are allowed, anything
// else throws EConvertError("'<text>' is not a valid integer value").
int StrToInt(const std::string& text);

std::string IntToStr(long long value);

// General format, 15 significant digits, shortest text, FormatSettings'
// decimal separator; scientific form with 'E' for very small and very large
// magnitudes. A float argument is widened exactly, so 0.1f gives
// "0.100000001490116" and 0.1 gives "0.1".
std::string FloatToStr(long double value);

// ---- date and time --------------------------------------------------------

// Days since 1899-12-30 00:00, the fraction being the time of day.
struct TDateTime {
    double Val = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : Val(days) {}
    friend constexpr TDateTime operator-(TDateTime a, TDateTime b) { return TDateTime(a.Val - b.Val); }
    friend constexpr TDateTime operator+(TDateTime a, TDateTime b) { return TDateTime(a.Val + b.Val); }
    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.Val == b.Val; }
};

// The current local date and time. Tests may replace the clock.
TDateTime Now();
using TNowFunction = TDateTime (*)();
void SetNowFunction(TNowFunction f);  // nullptr restores the system clock

// Long time-of-day format "H:MM:SS" (hours without a leading zero); whole
// days are dropped.
std::string TimeToStr(TDateTime t);
