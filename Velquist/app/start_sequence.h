// The engine part of the start, in this order (nothing else reaches the
// engine here; the main window sends the rest):
//   1. ReadConnectionSettings: DataPath ("OstrevinPath", default
//      <data home>/Ostrevin/), FlowPath (<data home>/ApiConData/), the trade
//      front "TRADEHOST"+n and its "TRADEHOSTSim"+n (n = "TRADEHOSTID"+1),
//      InvesterID, Password, APPID, CTPAutoCode, BrokerID, the market front
//      "HQHOST"+n and "HQHOSTSim"+n (n = "DQHQHOSTID"+1).
//   2. Init(FlowPath, DataPath, VelquistHostCallback).
//   3. FileLogOn ("IsWriteServiceLog"), then SetFileLog(FileLogOn).
//   4. ReadRemainingStartSettings: AutoRunOn ... SubscribeToCache,
//      KlineFlushSeconds, HttpKey; with no readable "http_Key" a random key of
//      16 [A-Za-z0-9] is made and written (sealed).
// A flag is on only for the exact text "1".
#pragma once

namespace velquist {

struct VelquistGlobals;

void ReadConnectionSettings(VelquistGlobals& g);
void ReadRemainingStartSettings(VelquistGlobals& g);
// Steps 1-4; returns Init's result. The route must be installed.
int StartEngine(VelquistGlobals& g);

}  // namespace velquist
