#pragma once
// The platform's error kinds. Each carries the message the error report shows.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that is not an integer: «"TEXT" is an invalid integer».
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A checked down-cast that failed: "Invalid type cast".
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid type cast") {}
};

// A resource of the program (form description, icon) that is not there.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// The system or the X server could not give what was asked for ("No timers available", ...).
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// A form description that names something the program does not know.
class EFormError : public Exception {
public:
    using Exception::Exception;
};

// The silent abort: ends the current handler and is never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
