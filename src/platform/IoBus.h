#pragma once
// The PC's I/O port space: 8- and 16-bit IN/OUT dispatched to the devices that
// claim a port. An unclaimed port reads FFh. The bus can record every access,
// which the driver tests compare against the expected port sequences.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tw {

struct IoAccess {
  double time;     // clock seconds when the access was made
  uint16_t port;
  uint16_t value;  // value written, or value read
  bool write;
  bool wide;       // 16-bit access
  bool operator==(const IoAccess& o) const {
    return port == o.port && value == o.value && write == o.write && wide == o.wide;
  }
};

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  // Must give the same answer for a port as long as the device is attached
  // (the bus remembers which device answers where).
  virtual bool ClaimsPort(uint16_t port) const = 0;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  // A 16-bit access is the low byte at port and the high byte at port + 1,
  // unless the device handles the word as one access.
  virtual uint16_t In16(uint16_t port) {
    uint8_t lo = In8(port);
    return static_cast<uint16_t>(lo | (In8(static_cast<uint16_t>(port + 1)) << 8));
  }
  virtual void Out16(uint16_t port, uint16_t value) {
    Out8(port, static_cast<uint8_t>(value & 0xFF));
    Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  }
  // Writes made one after the other at the same moment, in order; a device
  // may take them as one (the bus hands over only writes to ports it claims).
  virtual void OutRun(const IoAccess* accesses, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (accesses[i].wide)
        Out16(accesses[i].port, accesses[i].value);
      else
        Out8(accesses[i].port, static_cast<uint8_t>(accesses[i].value));
    }
  }
};


class IoBus {
 public:
  void Attach(IoDevice& device);
  void Detach(IoDevice& device);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);
  // A run of writes, as if made one by one: each is traced (with its time and
  // write flag filled in here), and consecutive ones to one device go to it together.
  void OutRun(IoAccess* accesses, size_t count);

  // Trace of accesses, for tests. Time comes from the source set here.
  void SetTimeSource(std::function<double()> now) { now_ = std::move(now); }
  void StartTrace() { tracing_ = true; trace_.clear(); }
  void StopTrace() { tracing_ = false; }
  const std::vector<IoAccess>& Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }

 private:
  IoDevice* Find(uint16_t port) const;
  void Record(uint16_t port, uint16_t value, bool write, bool wide);

  std::vector<IoDevice*> devices_;
  // Per port: 1 + the index in devices_ of the device that claims it, 0 for
  // none, kUnknown before the first access. A sample upload is millions of
  // accesses, so the search is done once per port.
  static constexpr uint8_t kUnknown = 0xFF;
  mutable std::vector<uint8_t> owner_ = std::vector<uint8_t>(65536, kUnknown);
  std::function<double()> now_;
  bool tracing_ = false;
  std::vector<IoAccess> trace_;
};

}  // namespace tw
