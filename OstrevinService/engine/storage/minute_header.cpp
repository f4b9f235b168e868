// Layout of the minute files' header and day index.
#include <cstring>

#include "OstrevinService/engine/storage/le_codec.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "common/text.h"

namespace ostrevin {

// Any mode other than 0 gives the 5-minute layout. The memset leaves the totals, slot counters,
// write time and day entries at zero, so only identity and geometry are filled in here. blockBytes
// is narrowed to 16 bits, which holds while a day has at most 1023 bars of 64 bytes.
MinuteFileHeader MakeMinuteFileHeader(uint8_t mode, const char* key) {
  MinuteFileHeader h;
  std::memset(&h, 0, sizeof h);
  CopyField(h.magic, mode == 0 ? kMin1Magic : kMin5Magic);
  CopyField(h.key, key);
  h.recordSize = static_cast<uint8_t>(sizeof(KlineBar));
  h.barsPerDay = mode == 0 ? kMin1BarsPerDay : kMin5BarsPerDay;
  h.daySlots = kMinuteDaySlots;
  h.dataOffset = kMinuteDataOffset;
  h.blockBytes = static_cast<uint16_t>(h.barsPerDay * sizeof(KlineBar));
  return h;
}

// Fields are placed by hand at fixed offsets, without padding, so the bytes don't depend on the
// struct's layout in memory. An offset changed here must change in DecodeMinuteFileHeader too.
void EncodeMinuteFileHeader(const MinuteFileHeader& h, uint8_t out[kMinuteFileHeaderBytes]) {
  le::PutBytes(out + 0, h.magic, 64);
  le::PutBytes(out + 64, h.key, 81);
  out[145] = h.recordSize;
  le::Put<uint16_t>(out + 146, h.barsPerDay);
  le::Put<uint16_t>(out + 148, h.daySlots);
  le::Put<int32_t>(out + 150, h.totalBars);
  le::Put<uint16_t>(out + 154, h.daysUsed);
  le::Put<uint16_t>(out + 156, h.currentSlot);
  le::Put<uint16_t>(out + 158, h.dataOffset);
  le::Put<uint16_t>(out + 160, h.blockBytes);
  le::Put<int64_t>(out + 162, h.lastWriteTime);
  // The day index starts at 170, right behind the 8-byte write time at 162. An entry's fields take
  // 9 + 2 + 2 = 13 bytes.
  for (size_t i = 0; i < kMinuteDaySlots; ++i) {
    uint8_t* e = out + 170 + i * kMinuteDayEntryBytes;
    le::PutBytes(e, h.days[i].tradingDay, 9);
    le::Put<uint16_t>(e + 9, h.days[i].barCount);
    le::Put<uint16_t>(e + 11, h.days[i].reserved);
  }
}

// Takes the values as they come, without judging them; MinuteHeaderGeometryValid tests the sizes
// and day counts afterwards.
MinuteFileHeader DecodeMinuteFileHeader(const uint8_t in[kMinuteFileHeaderBytes]) {
  MinuteFileHeader h;
  le::GetBytes(h.magic, in + 0, 64);
  le::GetBytes(h.key, in + 64, 81);
  h.recordSize = in[145];
  h.barsPerDay = le::Get<uint16_t>(in + 146);
  h.daySlots = le::Get<uint16_t>(in + 148);
  h.totalBars = le::Get<int32_t>(in + 150);
  h.daysUsed = le::Get<uint16_t>(in + 154);
  h.currentSlot = le::Get<uint16_t>(in + 156);
  h.dataOffset = le::Get<uint16_t>(in + 158);
  h.blockBytes = le::Get<uint16_t>(in + 160);
  h.lastWriteTime = le::Get<int64_t>(in + 162);
  for (size_t i = 0; i < kMinuteDaySlots; ++i) {
    const uint8_t* e = in + 170 + i * kMinuteDayEntryBytes;
    le::GetBytes(h.days[i].tradingDay, e, 9);
    h.days[i].barCount = le::Get<uint16_t>(e + 9);
    h.days[i].reserved = le::Get<uint16_t>(e + 11);
  }
  return h;
}

// Compares with the constants of the mode, not with the header's own fields, so a header that
// merely agrees with itself doesn't pass. Magic, key and totals are not looked at.
bool MinuteHeaderGeometryValid(const MinuteFileHeader& h, uint8_t mode) {
  const uint16_t perDay = mode == 0 ? kMin1BarsPerDay : kMin5BarsPerDay;
  if (h.recordSize != sizeof(KlineBar) || h.barsPerDay != perDay || h.daySlots != kMinuteDaySlots ||
      h.dataOffset != kMinuteDataOffset || h.blockBytes != perDay * sizeof(KlineBar))
    return false;
  for (const MinuteDayEntry& e : h.days)
    if (e.barCount > perDay) return false;
  return true;
}

int FindMinKDaySlot(const MinuteFileHeader& header, const char* tradingDay) {
  if (!tradingDay) return -1;
  // The smaller of the two limits keeps a decoded daySlots that is too large from leading past the
  // end of days.
  const size_t slots = header.daySlots < kMinuteDaySlots ? header.daySlots : kMinuteDaySlots;
  for (size_t i = 0; i < slots; ++i)
    if (FieldView(header.days[i].tradingDay, sizeof header.days[i].tradingDay) == tradingDay)
      return static_cast<int>(i);
  return -1;
}

}  // namespace ostrevin
