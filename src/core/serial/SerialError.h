#pragma once

#include <stdexcept>
#include <string>

// Failures of a serial port. SerialOsError: the operating system reports the port failed (the
// device is gone). SerialWriteTimeout: a write did not complete within the write time limit.
// SerialError: any other failure (port cannot be opened, bad settings, ...).
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const std::string& message)
        : std::runtime_error(message) {}
};

class SerialOsError : public SerialError {
public:
    explicit SerialOsError(const std::string& message)
        : SerialError(message) {}
};

class SerialWriteTimeout : public SerialError {
public:
    explicit SerialWriteTimeout(const std::string& message)
        : SerialError(message) {}
};
