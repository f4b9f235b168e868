// The one header engine code includes for the CTP market-data and trader
// APIs. The include path decides which declarations it gets: the stand-in's
// under ctp/include (default), or a broker's SDK when CTP_SDK_DIR is set.
#pragma once

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"

// CTP reasons passed to OnFrontDisconnected.
inline constexpr int kCtpReasonReadFailed = 0x1001;
inline constexpr int kCtpReasonWriteFailed = 0x1002;
inline constexpr int kCtpReasonHeartbeatTimeout = 0x2001;
inline constexpr int kCtpReasonHeartbeatSendFailed = 0x2002;
inline constexpr int kCtpReasonBadPacket = 0x2003;
