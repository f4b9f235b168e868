// Version texts of the stand-in APIs.
#include "ctp/ctp_api.h"

namespace {
constexpr const char kVersion[] = "v6.7.2_Ostrevin_standin";
}

const char* CThostFtdcMdApi::GetApiVersion() { return kVersion; }
const char* CThostFtdcTraderApi::GetApiVersion() { return kVersion; }
