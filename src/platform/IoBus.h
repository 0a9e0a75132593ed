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

// The writes of a driver's copy loop, byte by byte: for byte i, selectValue
// to selectPort, the word address + i (modulo 64 K) to addressPort, then
// bytes[i] XOR flip to dataPort. Handed over whole, so that copying a block
// costs what copying memory costs, while the trace still shows every write.
struct IoCopyLoop {
  uint16_t selectPort;
  uint8_t selectValue;
  uint16_t addressPort;
  uint16_t address;
  uint16_t dataPort;
  const uint8_t* bytes;
  size_t count;
  uint8_t flip;
  // Write k (0..3 * count - 1) of the loop, as the bus traces it.
  IoAccess Write(size_t k) const;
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
  // A copy loop's writes, made at one moment and in order; a device that
  // claims all three of its ports may take them as one.
  virtual void OutCopyLoop(const IoCopyLoop& loop);
};


class IoBus {
 public:
  void Attach(IoDevice& device);
  void Detach(IoDevice& device);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);
  // A copy loop, as if its writes were made one by one (each is traced); when
  // one device claims all its ports, it gets the loop whole.
  void OutCopyLoop(const IoCopyLoop& loop);

  // Trace of accesses, for tests. Time comes from the source set here.
  void SetTimeSource(std::function<double()> now) { now_ = std::move(now); }
  void StartTrace() { tracing_ = true; trace_.clear(); }
  void StopTrace() { tracing_ = false; }
  const std::vector<IoAccess>& Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }

 private:
  // The device of a port: looked up in the table, searched for on the first access.
  IoDevice* Find(uint16_t port) const {
    const uint8_t owner = owner_[port];
    if (owner == kUnknown) return Search(port);
    return owner ? devices_[static_cast<size_t>(owner) - 1] : nullptr;
  }
  IoDevice* Search(uint16_t port) const;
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
