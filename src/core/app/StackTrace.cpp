/*
 * Turns the calling thread's stack, and an exception that was caught, into the text lines of a
 * trace. capture() reads raw frames with backtrace(), turns them into symbols, and rewrites each
 * one through describeFrame() and demangle(). describe() gets a kind and message from an
 * exception_ptr, and format() joins a heading, the entries and a closing kind line.
 */
#include "StackTrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace StackTrace {

namespace {

QString demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> result(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    // When demangling fails (status not 0, as for a C name) the raw name is returned as it stands.
    return status == 0 && result ? QString::fromUtf8(result.get()) : QString::fromUtf8(name);
}

// "binary(mangled+0x1f) [0x55...]" becomes "  at demangled (binary) +0x1f".
QString describeFrame(const char* symbol) {
    const QString text = QString::fromUtf8(symbol);
    const int open = text.indexOf(QLatin1Char('('));
    const int plus = text.indexOf(QLatin1Char('+'), open);
    const int close = text.indexOf(QLatin1Char(')'), open);
    if (open < 0 || close < 0)
        return QStringLiteral("  at ") + text;
    const QString binary = text.left(open);
    QString function;
    QString offset;
    // Without a "+" inside the parentheses no function name is taken, and the entry falls back to
    // the binary and the text after ")".
    if (plus > open && plus < close) {
        function = demangle(text.mid(open + 1, plus - open - 1).toUtf8().constData());
        offset = text.mid(plus, close - plus);
    }
    if (function.isEmpty())
        return QStringLiteral("  at %1 %2").arg(binary, text.mid(close + 1).trimmed());
    return QStringLiteral("  at %1 (%2) %3").arg(function, binary, offset);
}

} // namespace

QStringList capture(int skip) {
    constexpr int maxFrames = 64;
    void* frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    QStringList entries;
    if (!symbols)
        return entries;
    // Innermost call last, as the trace text reads.
    for (int i = count - 1; i >= 1 + skip; --i)
        entries << describeFrame(symbols.get()[i]) + QLatin1Char('\n');
    return entries;
}

ExceptionInfo describe(std::exception_ptr error) {
    ExceptionInfo info;
    try {
        if (error)
            std::rethrow_exception(error);
        info.kind = QStringLiteral("UnknownError");
    } catch (const std::exception& e) {
        info.kind = demangle(typeid(e).name());
        info.message = QString::fromUtf8(e.what());
    } catch (...) {
        // For an object not derived from std::exception only the type name is known, so the
        // message stays empty.
        const std::type_info* type = abi::__cxa_current_exception_type();
        info.kind = type ? demangle(type->name()) : QStringLiteral("UnknownError");
    }
    return info;
}

QStringList format(const QString& kind, const QString& message, const QStringList& callEntries) {
    QStringList lines;
    lines << QStringLiteral("Traceback (most recent call last):\n");
    lines << callEntries;
    // With an empty message the last line is just the kind, e.g. "Timeout" rather than "Timeout:
    // ".
    lines << (message.isEmpty() ? kind : kind + QStringLiteral(": ") + message) + QLatin1Char('\n');
    return lines;
}

} // namespace StackTrace
