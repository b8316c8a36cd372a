#pragma once
// How the server ends a connection: the WebSocket close code and reason of
// each case. The client tells some of them apart ("invalid session").
#include <QLatin1StringView>

namespace zbk::protocol {

struct CloseCode {
  int code;
  QLatin1StringView reason;
};

namespace close_code {
inline constexpr CloseCode NORMAL{1000, {}};
inline constexpr CloseCode INVALID_MESSAGE{1003, QLatin1StringView("invalid message")};
inline constexpr CloseCode ACCOUNT_SUSPENDED{1008, QLatin1StringView("account suspended")};
inline constexpr CloseCode VERSION_RETIRED{1008, QLatin1StringView("version retired")};
inline constexpr CloseCode INVALID_SESSION{1008, QLatin1StringView("invalid session")};
inline constexpr CloseCode ACCOUNT_DELETED{1008, QLatin1StringView("account deleted")};
inline constexpr CloseCode MESSAGE_TOO_LARGE{1009, QLatin1StringView("message too large")};
inline constexpr CloseCode STORAGE_UNAVAILABLE{1011, QLatin1StringView("storage unavailable")};
inline constexpr CloseCode SLOW_CONNECTION{1013, QLatin1StringView("slow connection")};
inline constexpr CloseCode IDLE{4000, QLatin1StringView("idle")};
inline constexpr CloseCode AUTHENTICATION_TIMEOUT{4001, QLatin1StringView("authentication timeout")};
}  // namespace close_code

}  // namespace zbk::protocol
