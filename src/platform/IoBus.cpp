/*
 * Sends each port access to the device that claims the port and, while tracing, records it. The
 * table of port owners is filled on first use and forgotten whenever the set of devices changes. A
 * copy loop goes to one device whole when that device owns all three ports, and is otherwise split
 * into single writes.
 */
#include "platform/IoBus.h"

#include <algorithm>

namespace tw {

void IoBus::Attach(IoDevice& device) {
  devices_.push_back(&device);
  std::fill(owner_.begin(), owner_.end(), kUnknown);
}

void IoBus::Detach(IoDevice& device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), &device), devices_.end());
  // The table stores positions in devices_, and erasing one shifts those behind it, so every port
  // must be searched again.
  std::fill(owner_.begin(), owner_.end(), kUnknown);
}

IoDevice* IoBus::Search(uint16_t port) const {
  uint8_t& owner = owner_[port];
  owner = 0;
  // Devices are asked in the order they were attached and the first claim wins. The bound keeps i
  // + 1 below kUnknown, which would otherwise read as "not searched yet".
  for (size_t i = 0; i < devices_.size() && i + 1 < kUnknown; ++i)
    if (devices_[i]->ClaimsPort(port)) {
      owner = static_cast<uint8_t>(i + 1);
      break;
    }
  return owner ? devices_[static_cast<size_t>(owner) - 1] : nullptr;
}

void IoBus::Record(uint16_t port, uint16_t value, bool write, bool wide) {
  if (tracing_) trace_.push_back({now_ ? now_() : 0.0, port, value, write, wide});
}

uint8_t IoBus::In8(uint16_t port) {
  IoDevice* d = Find(port);
  uint8_t v = d ? d->In8(port) : 0xFF;
  // An IN is recorded after the device has answered, because the trace holds the value read; an
  // OUT is recorded before the device acts.
  Record(port, v, false, false);
  return v;
}

void IoBus::Out8(uint16_t port, uint8_t value) {
  Record(port, value, true, false);
  if (IoDevice* d = Find(port)) d->Out8(port, value);
}

uint16_t IoBus::In16(uint16_t port) {
  IoDevice* d = Find(port);
  uint16_t v = d ? d->In16(port) : 0xFFFF;
  Record(port, v, false, true);
  return v;
}

void IoBus::Out16(uint16_t port, uint16_t value) {
  Record(port, value, true, true);
  if (IoDevice* d = Find(port)) d->Out16(port, value);
}

void IoBus::OutCopyLoop(const IoCopyLoop& loop) {
  if (tracing_) {
    // The clock is read once, so all writes of the loop carry the same time.
    const double time = now_ ? now_() : 0.0;
    trace_.reserve(trace_.size() + 3 * loop.count);
    for (size_t k = 0; k < 3 * loop.count; ++k) {
      IoAccess a = loop.Write(k);
      a.time = time;
      trace_.push_back(a);
    }
  }
  IoDevice* d = Find(loop.selectPort);
  if (d && Find(loop.addressPort) == d && Find(loop.dataPort) == d) {
    d->OutCopyLoop(loop);
    return;
  }
  for (size_t k = 0; k < 3 * loop.count; ++k) {
    const IoAccess a = loop.Write(k);
    if (IoDevice* to = Find(a.port)) {
      if (a.wide)
        to->Out16(a.port, a.value);
      else
        to->Out8(a.port, static_cast<uint8_t>(a.value));
    }
  }
}

IoAccess IoCopyLoop::Write(size_t k) const {
  // Three writes per byte: k = 7 gives i = 2 and remainder 1, the word address + 2 to addressPort.
  // The time stays 0 here; the bus fills it in when tracing.
  const size_t i = k / 3;
  switch (k % 3) {
    case 0: return {0.0, selectPort, selectValue, true, false};
    case 1: return {0.0, addressPort, static_cast<uint16_t>(address + i), true, true};
    default: return {0.0, dataPort, static_cast<uint8_t>(bytes[i] ^ flip), true, false};
  }
}

void IoDevice::OutCopyLoop(const IoCopyLoop& loop) {
  for (size_t k = 0; k < 3 * loop.count; ++k) {
    const IoAccess a = loop.Write(k);
    if (a.wide)
      Out16(a.port, a.value);
    else
      Out8(a.port, static_cast<uint8_t>(a.value));
  }
}

}  // namespace tw
