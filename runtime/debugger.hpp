// Debugger: the one logging facade of the system.
//
// Every entry is stamped with the engine's frame number and goes to the
// platform's plain information log, one call per entry, whatever its level.
// The first entry of each frame is preceded by two entries: "\n\n" and the
// separator line with the frame number right-aligned in 13 columns.
//
//   Log(message), Log(message, cell)          the message and "\n"
//   Log(message, detail[, cell])              "{frame,9} |         | message\ndetail"
//   LogWarning(message[, detail][, cell])     "{frame,9} | Warning | ..."
//   LogError(message[, detail][, cell])       "{frame,9} | Error   | ..."
//
// A second argument that is an engine object is the cell the entry is about:
// it is accepted and not written. Debugger does not filter: callers test
// their own `debug` flag before they build a message.
#pragma once

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine.hpp"
#include "runtime/observer.hpp"
#include "runtime/text.hpp"

struct _xmlTextReader;
using xmlTextReader = _xmlTextReader;

namespace Brelum {

namespace detail {
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<engine::Ref<T>> : std::true_type {};
// An engine object (pointer or handle) passed where a cell is accepted.
template <class T>
inline constexpr bool IsWriter = std::is_base_of_v<std::ostream, std::remove_cvref_t<T>>;
template <class T>
inline constexpr bool IsCellArg =
    IsRef<std::decay_t<T>>::value ||
    (std::is_pointer_v<std::decay_t<T>> &&
     std::is_base_of_v<engine::Object, std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>>) ||
    std::is_null_pointer_v<std::decay_t<T>>;
}  // namespace detail

class Debugger {
public:
    static inline const std::string separator = "_________________";
    static Varevor::Observer frame;  // tells the first entry of each frame

    // ---- entries ----
    template <class M>
    static void Log(const M& message) {
        Separator();
        Write(LogPlainFormat(Text(message)));
    }
    template <class M, class D>
        requires(!detail::IsWriter<M>)
    static void Log(const M& message, const D& detailOrCell) {
        if constexpr (detail::IsCellArg<D>) {
            Log(message);
        } else {
            Separator();
            Write(LogFormat(Text(message) + "\n" + Text(detailOrCell)));
        }
    }
    template <class M, class D, class C>
    static void Log(const M& message, const D& detail, const C& /*cell*/) {
        Separator();
        Write(LogFormat(Text(message) + "\n" + Text(detail)));
    }

    template <class M>
    static void LogWarning(const M& message) {
        Separator();
        Write(LogWarningFormat(Text(message)));
    }
    template <class M, class D>
    static void LogWarning(const M& message, const D& detailOrCell) {
        if constexpr (detail::IsCellArg<D>) {
            LogWarning(message);
        } else {
            Separator();
            Write(LogWarningFormat(Text(message) + "\n" + Text(detailOrCell)));
        }
    }
    template <class M, class D, class C>
    static void LogWarning(const M& message, const D& detail, const C& /*cell*/) {
        Separator();
        Write(LogWarningFormat(Text(message) + "\n" + Text(detail)));
    }

    template <class M>
    static void LogError(const M& message) {
        Separator();
        Write(LogErrorFormat(Text(message)));
    }
    static void LogError(const std::exception& ex) { LogError(std::string_view(ex.what())); }
    template <class M, class D>
    static void LogError(const M& message, const D& detailOrCell) {
        if constexpr (detail::IsCellArg<D>) {
            LogError(message);
        } else {
            Separator();
            Write(LogErrorFormat(Text(message) + "\n" + Text(detailOrCell)));
        }
    }
    template <class M, class D, class C>
    static void LogError(const M& message, const D& detail, const C& /*cell*/) {
        Separator();
        Write(LogErrorFormat(Text(message) + "\n" + Text(detail)));
    }

    // ---- formatting (returns the entry text, writes nothing) ----
    static std::string LogFormat(std::string_view text);
    static std::string LogWarningFormat(std::string_view text);
    static std::string LogErrorFormat(std::string_view text);
    static std::string LogPlainFormat(std::string_view text);
    static std::string LogPlainFormat(std::string_view first, std::string_view second);

    // ---- trace files (the writer is a text file owned by the caller) ----
    // One comment line: "<!--- " line " -->".
    template <class L>
    static void Log(std::ostream& writer, const L& line) {
        writer << "<!--- " << Text(line) << " -->\n";
    }
    // The trace line of the node the reader stands on (see debugger.cpp).
    static void LogXML(std::ostream& writer, xmlTextReader* reader);
    // The current element's attributes: " [0]=\"value\"" for each, in document order.
    static std::string LogXMLAttribute(xmlTextReader* reader);
    static engine::Stopwatch clock;  // times the traced nodes; started by the first LogXML
    static std::int64_t t0;          // elapsed milliseconds at the previous traced node

    // Writes the per-frame separator when the frame number changed since the last entry.
    static void Separator();

    // The engine's frame counter (0 without an engine).
    static int FrameNumber() {
        engine::Engine* e = engine::Engine::current();
        return e ? e->clock.frameCount() : 0;
    }

private:
    static void Write(const std::string& entry);
};

}  // namespace Brelum
