#include "platform/IoBus.h"

#include <algorithm>
#include <iterator>

namespace tw {

void IoBus::Attach(IoDevice& device) {
  devices_.push_back(&device);
  std::fill(owner_.begin(), owner_.end(), kUnknown);
}

void IoBus::Detach(IoDevice& device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), &device), devices_.end());
  std::fill(owner_.begin(), owner_.end(), kUnknown);
}

IoDevice* IoBus::Find(uint16_t port) const {
  uint8_t& owner = owner_[port];
  if (owner == kUnknown) {
    owner = 0;
    for (size_t i = 0; i < devices_.size() && i + 1 < kUnknown; ++i)
      if (devices_[i]->ClaimsPort(port)) {
        owner = static_cast<uint8_t>(i + 1);
        break;
      }
  }
  return owner ? devices_[owner - 1] : nullptr;
}

void IoBus::Record(uint16_t port, uint16_t value, bool write, bool wide) {
  if (tracing_) trace_.push_back({now_ ? now_() : 0.0, port, value, write, wide});
}

uint8_t IoBus::In8(uint16_t port) {
  IoDevice* d = Find(port);
  uint8_t v = d ? d->In8(port) : 0xFF;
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

void IoBus::OutRun(IoAccess* accesses, size_t count) {
  double time = tracing_ && now_ ? now_() : 0.0;
  size_t i = 0;
  while (i < count) {
    IoDevice* d = Find(accesses[i].port);
    size_t j = i;
    // Ports already found to be d's: a copy loop goes round a few ports, so
    // most accesses need no look-up at all.
    uint16_t known[4];
    std::fill(std::begin(known), std::end(known), accesses[i].port);
    size_t next = 0;
    for (; j < count; ++j) {
      const uint16_t port = accesses[j].port;
      if (port != known[0] && port != known[1] && port != known[2] && port != known[3]) {
        if (Find(port) != d) break;
        known[next++ % 4] = port;
      }
    }
    if (tracing_) {
      for (size_t k = i; k < j; ++k) {
        accesses[k].time = time;
        accesses[k].write = true;
      }
      trace_.insert(trace_.end(), accesses + i, accesses + j);
    }
    if (d) d->OutRun(accesses + i, j - i);
    i = j;
  }
}

}  // namespace tw
