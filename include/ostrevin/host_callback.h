// The one channel from the engine back to its host.
#pragma once

#include <cstdint>

// (event code, reserved = 0, a, b). a and b are numbers or addresses valid
// only until the call returns. Called from several threads at once.
typedef int (*HostCallback)(int code, int reserved, intptr_t a, intptr_t b);

enum HostEventCode : int {
  EventLogText = 74400,
  EventMdFrontConnected = 74401,
  EventMdLogin = 74402,
  EventMdDisconnected = 74403,
  EventMdHeartbeatWarning = 74404,
  EventMdError = 74405,
  EventMdSubscribed = 74406,
  EventMdUnsubscribed = 74407,
  EventQuote = 74408,
  EventMdLogout = 74409,
  EventTdFrontConnected = 74500,
  EventTdAuthenticated = 74501,
  EventTdLogin = 74502,
  EventTdDisconnected = 74503,
  EventTdLogout = 74504,
  EventTdError = 74505,
  EventTdHeartbeatWarning = 74506,
  EventTdQuote = 74510,
};
