// In-process figures of the image path, per frame size (BGR, 8 bit):
//   memcpy             the limit: one block copy of a frame from the sender's
//                      segment into a matrix whose buffer is reused
//   read_shared        USM::InPort::read(cv::Mat&) of a shared frame (the port
//                      connected to an OutPort in the same ORB)
//   read_inline        the same for a frame carried in the message
// and the parts they are made of, to locate the cost:
//   port_read_shared / port_read_inline   the middleware's read() alone
//   copy_shared        USM::copyImage of a shared message: a reader of its
//                      own, so a fresh mapping per frame (open, map, find,
//                      copy, unmap), no port
//   open_find_close    Boost's open, find and close of the segment, no copy
//   kept_lookup        a reader's work before the copy with its kept mapping:
//                      open the name, fstat, state check, index walk
//   refused_fifo       a shared message naming a FIFO planted as the segment:
//                      what each repeat of a refused image costs
//   copy_populated     open, find, populate the object's page tables in one
//                      call, copy, close: what the per-image mapping costs
//                      without one page fault per page
//   write_inline / write_shared  OutPort::write into the connected port
//   pattern_render     imgsend's test pattern drawn afresh for one frame
//   pattern_redraw     imgsend's pattern as it sends it: counter and bar only
// and the steps the middleware's ports take with an inline frame:
//   to_any             the copy of the value into an Any that every write
//                      makes for the port's "dataport.data_value"
//   cdr_marshal        marshalling as the OutPort does: the value's size
//                      counted first, the octets left in the stream
//   cdr_marshal_copy   the way before: a stream that grows as it goes, the
//                      octets copied out
//   datum_copy         one copy of the marshalled octets into a new vector
//   cdr_unmarshal_copy decoding the way the InPort did: octets copied into a
//                      new stream, then decoded into the value
//   cdr_unmarshal_in_place  decoding from a read-only stream over the octets
//   datum_check        put's check of a received datum
// Writes into the port happen with the timer paused.
#include "Timed_cvMat.hh"

#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"
#include "imgsend/PixelFormat.h"
#include "imgsend/SlotSegment.h"
#include "imgsend/TestPattern.h"

#include <rtm/CdrCheckStream.h>
#include <rtm/OutPort.h>
#include <rtm/Typename.h>

#include <benchmark/benchmark.h>

#include <boost/interprocess/exceptions.hpp>

#include <opencv2/core.hpp>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
  namespace bip = boost::interprocess;

  struct FrameSize
  {
    int width;
    int height;
  };

  const FrameSize frameSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};
  // As many objects as imgsend uses by default, so that consecutive reads
  // come from different memory, as they do behind a real sender.
  const int slotCount = 16;

  std::string sizeLabel(const FrameSize& size)
  {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
  }

  void initOrb()
  {
    const char* argv[] = {"bench_image_read",   "-ORBendPoint", "giop:tcp:127.0.0.1:",
                          "-ORBgiopMaxMsgSize", "268435456",    nullptr};
    int argc = 5;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, const_cast<char**>(argv));
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();
  }

  void addProperty(RTC::ConnectorProfile& profile, const char* name, const char* value)
  {
    const CORBA::ULong index = profile.properties.length();
    profile.properties.length(index + 1);
    profile.properties[index].name = name;
    profile.properties[index].value <<= value;
  }

  // One frame size: the sender's segment filled with frames, a message of
  // each kind, and an OutPort connected to a USM::InPort in this process.
  class Bench
  {
  public:
    explicit Bench(const FrameSize& size)
      : m_size(size), m_bytes(static_cast<std::size_t>(size.width) * size.height * 3),
        m_segmentName("bench_read_" + std::to_string(::getpid()) + "_" + sizeLabel(size)),
        m_segment(m_segmentName, slotCount, m_bytes, 0600), m_inValue(), m_outValue(),
        m_in("image", m_inValue), m_out("out", m_outValue)
    {
      cv::Mat frame(size.height, size.width, CV_8UC3);
      cv::randu(frame, 0, 255);
      for (int slot = 0; slot < slotCount; ++slot)
        m_segment.write(slot, frame);
      m_frame = frame;
      m_inline = message(false, 0);
      m_target.create(size.height, size.width, CV_8UC3);
      m_target.setTo(0);
      connect();
    }

    RTC::Timed_cvMat message(bool shared, int slot) const
    {
      RTC::Timed_cvMat value;
      value.tm.sec = 0;
      value.tm.nsec = 0;
      value.data.data_type = "bgr8";
      value.data.mat_type = CV_8UC3;
      value.data.width = static_cast<CORBA::UShort>(m_size.width);
      value.data.height = static_cast<CORBA::UShort>(m_size.height);
      value.data.bpp = 24;
      value.data.length = static_cast<CORBA::Long>(m_bytes);
      value.data.is_shared = shared;
      if (shared)
        {
          value.data.name = m_segmentName.c_str();
          value.data.memory_index = slot;
        }
      else
        {
          value.data.name = "";
          value.data.memory_index = -1;
          value.data.data.length(static_cast<CORBA::ULong>(m_bytes));
          std::memcpy(value.data.data.get_buffer(), m_frame.data, m_bytes);
        }
      return value;
    }

    // The message for the next shared read; slots are used in turn.
    RTC::Timed_cvMat& nextShared()
    {
      m_shared = message(true, m_nextSlot);
      m_nextSlot = (m_nextSlot + 1) % slotCount;
      return m_shared;
    }

    // The address of object `slot` in a mapping of the segment kept open.
    const unsigned char* slotAddress(int slot)
    {
      if (!m_mapped)
        m_mapped.reset(new USM::ImageSegment(bip::open_only, m_segmentName.c_str()));
      return m_mapped->find<unsigned char>(USM::dataObjectName(slot).c_str()).first;
    }

    std::size_t bytes() const { return m_bytes; }
    const FrameSize& size() const { return m_size; }
    const std::string& segmentName() const { return m_segmentName; }
    USM::InPort<RTC::Timed_cvMat>& in() { return m_in; }
    RTC::OutPort<RTC::Timed_cvMat>& out() { return m_out; }
    RTC::Timed_cvMat& inlineMessage() { return m_inline; }
    cv::Mat& target() { return m_target; }

  private:
    void connect()
    {
      RTC::ConnectorProfile profile;
      profile.name = "bench";
      profile.connector_id = "";
      profile.ports.length(2);
      // getPortRef lends its reference.
      profile.ports[0] = RTC::PortService::_duplicate(m_out.getPortRef());
      profile.ports[1] = RTC::PortService::_duplicate(m_in.getPortRef());
      addProperty(profile, "dataport.dataflow_type", "push");
      addProperty(profile, "dataport.interface_type", "corba_cdr");
      addProperty(profile, "dataport.subscription_type", "flush");
      if (m_out.getPortRef()->connect(profile) != RTC::RTC_OK)
        {
          std::cerr << "bench_image_read: the ports could not be connected" << std::endl;
          std::exit(1);
        }
    }

    FrameSize m_size;
    std::size_t m_bytes;
    std::string m_segmentName;
    imgsend::SlotSegment m_segment;
    std::unique_ptr<USM::ImageSegment> m_mapped;
    cv::Mat m_frame;
    cv::Mat m_target;
    RTC::Timed_cvMat m_inValue;
    RTC::Timed_cvMat m_outValue;
    RTC::Timed_cvMat m_inline;
    RTC::Timed_cvMat m_shared;
    int m_nextSlot = 0;
    USM::InPort<RTC::Timed_cvMat> m_in;
    RTC::OutPort<RTC::Timed_cvMat> m_out;
  };

  std::map<int, std::unique_ptr<Bench>>& benches()
  {
    static std::map<int, std::unique_ptr<Bench>> all;
    return all;
  }

  Bench& benchFor(int sizeIndex)
  {
    std::unique_ptr<Bench>& bench = benches()[sizeIndex];
    if (!bench)
      bench.reset(new Bench(frameSizes[sizeIndex]));
    return *bench;
  }

  void finish(benchmark::State& state, const Bench& bench)
  {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bench.bytes()));
  }

  void fail(benchmark::State& state, const char* what)
  {
    state.SkipWithError(what);
  }

  void BM_memcpy(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    std::vector<const unsigned char*> sources;
    for (int slot = 0; slot < slotCount; ++slot)
      sources.push_back(bench.slotAddress(slot));
    unsigned char* target = bench.target().data;
    int slot = 0;
    for (auto _ : state)
      {
        std::memcpy(target, sources[static_cast<std::size_t>(slot)], bench.bytes());
        benchmark::ClobberMemory();
        slot = (slot + 1) % slotCount;
      }
    finish(state, bench);
  }

  void BM_read_shared(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        state.PauseTiming();
        const bool written = bench.out().write(bench.nextShared());
        state.ResumeTiming();
        if (!written || !bench.in().read(bench.target()))
          return fail(state, "shared frame not read");
      }
    finish(state, bench);
  }

  void BM_read_inline(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        state.PauseTiming();
        const bool written = bench.out().write(bench.inlineMessage());
        state.ResumeTiming();
        if (!written || !bench.in().read(bench.target()))
          return fail(state, "inline frame not read");
      }
    finish(state, bench);
  }

  void portReadOnly(benchmark::State& state, bool shared)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    RTC::InPort<RTC::Timed_cvMat>& base = bench.in();
    for (auto _ : state)
      {
        state.PauseTiming();
        const bool written = bench.out().write(shared ? bench.nextShared() : bench.inlineMessage());
        state.ResumeTiming();
        if (!written || !base.read())
          return fail(state, "datum not read");
      }
    finish(state, bench);
  }

  void BM_port_read_shared(benchmark::State& state)
  {
    portReadOnly(state, true);
  }
  void BM_port_read_inline(benchmark::State& state)
  {
    portReadOnly(state, false);
  }

  void BM_copy_shared(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        USM::ImageCopyResult result =
          USM::copyImage(USM::imageMessageOf(bench.nextShared()), bench.target());
        if (result.outcome != USM::ImageCopy::Copied)
          return fail(state, "shared frame not copied");
      }
    finish(state, bench);
  }

  void BM_open_find_close(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    int slot = 0;
    for (auto _ : state)
      {
        USM::ImageSegment segment(bip::open_only, bench.segmentName().c_str());
        auto object = segment.find<unsigned char>(USM::dataObjectName(slot).c_str());
        benchmark::DoNotOptimize(object.first);
        slot = (slot + 1) % slotCount;
      }
    finish(state, bench);
  }

  void BM_kept_lookup(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    USM::ImageReader reader;
    cv::Mat untouched;
    for (auto _ : state)
      {
        // A length of 0 takes every step of a shared read but the copy.
        USM::ImageMessage message = USM::imageMessageOf(bench.nextShared());
        message.length = 0;
        if (reader.read(message, untouched).outcome != USM::ImageCopy::NothingToCopy)
          return fail(state, "shared object not found");
      }
    finish(state, bench);
  }

  void BM_refused_fifo(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    const std::string name = bench.segmentName() + "_fifo";
    const std::string path = "/dev/shm/" + name;
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0)
      return fail(state, "no FIFO could be made");
    USM::ImageMessage message = USM::imageMessageOf(bench.nextShared());
    message.segmentName = name;
    USM::ImageReader reader;
    cv::Mat untouched;
    for (auto _ : state)
      {
        try
          {
            reader.read(message, untouched);
          }
        catch (const bip::interprocess_exception& refusal)
          {
            benchmark::DoNotOptimize(refusal.what());
          }
      }
    ::unlink(path.c_str());
    finish(state, bench);
  }

  // Populates the page tables of [address, address + bytes) in one call.
  bool populate(const unsigned char* address, std::size_t bytes)
  {
#ifdef MADV_POPULATE_READ
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(address) + bytes;
    return ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ) == 0;
#else
    (void)address;
    (void)bytes;
    return false;
#endif
  }

  void BM_copy_populated(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    int slot = 0;
    for (auto _ : state)
      {
        USM::ImageSegment segment(bip::open_only, bench.segmentName().c_str());
        auto object = segment.find<unsigned char>(USM::dataObjectName(slot).c_str());
        if (object.first == nullptr || !populate(object.first, bench.bytes()))
          return fail(state, "object not found or not populated");
        std::memcpy(bench.target().data, object.first, bench.bytes());
        benchmark::ClobberMemory();
        slot = (slot + 1) % slotCount;
      }
    finish(state, bench);
  }

  void BM_write_inline(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        const bool written = bench.out().write(bench.inlineMessage());
        state.PauseTiming();
        const bool read = bench.in().read();
        state.ResumeTiming();
        if (!written || !read)
          return fail(state, "inline frame not passed");
      }
    finish(state, bench);
  }

  void BM_write_shared(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        const bool written = bench.out().write(bench.nextShared());
        state.PauseTiming();
        const bool read = bench.in().read();
        state.ResumeTiming();
        if (!written || !read)
          return fail(state, "shared message not passed");
      }
    finish(state, bench);
  }

  void BM_pattern_redraw(benchmark::State& state)
  {
    const FrameSize& size = frameSizes[state.range(0)];
    cv::Mat picture = imgsend::renderTestPattern(0, size.width, size.height);
    std::uint32_t counter = 1;
    for (auto _ : state)
      {
        imgsend::redrawTestPattern(picture, counter++);
        benchmark::DoNotOptimize(picture.data);
      }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size.width * size.height *
                            3);
  }

  void BM_pattern_render(benchmark::State& state)
  {
    const FrameSize& size = frameSizes[state.range(0)];
    std::uint32_t counter = 0;
    for (auto _ : state)
      {
        cv::Mat frame =
          imgsend::convertFromBgr(imgsend::renderTestPattern(counter++, size.width, size.height),
                                  imgsend::PixelFormat::Bgr8);
        benchmark::DoNotOptimize(frame.data);
      }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size.width * size.height *
                            3);
  }

  std::vector<CORBA::Octet> marshalled(const RTC::Timed_cvMat& value)
  {
    cdrMemoryStream cdr;
    cdr.setByteSwapFlag(true);
    value >>= cdr;
    const auto* begin = static_cast<const CORBA::Octet*>(cdr.bufPtr());
    return std::vector<CORBA::Octet>(begin, begin + cdr.bufSize());
  }

  void BM_to_any(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        CORBA::Any any = CORBA_Util::toAny(bench.inlineMessage());
        benchmark::DoNotOptimize(&any);
      }
    finish(state, bench);
  }

  void BM_cdr_marshal(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        RTC::CdrDatum datum = RTC::marshalDatum(bench.inlineMessage(), true);
        benchmark::DoNotOptimize(datum.octets());
      }
    finish(state, bench);
  }

  void BM_cdr_marshal_copy(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
      {
        std::vector<CORBA::Octet> octets = marshalled(bench.inlineMessage());
        benchmark::DoNotOptimize(octets.data());
      }
    finish(state, bench);
  }

  void BM_datum_copy(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    const std::vector<CORBA::Octet> octets = marshalled(bench.inlineMessage());
    for (auto _ : state)
      {
        std::vector<CORBA::Octet> copy(octets);
        benchmark::DoNotOptimize(copy.data());
      }
    finish(state, bench);
  }

  void BM_cdr_unmarshal_copy(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    const std::vector<CORBA::Octet> octets = marshalled(bench.inlineMessage());
    RTC::Timed_cvMat value;
    for (auto _ : state)
      {
        cdrMemoryStream cdr(static_cast<CORBA::ULong>(octets.size()));
        cdr.put_octet_array(octets.data(), static_cast<int>(octets.size()));
        cdr.setByteSwapFlag(true);
        value <<= cdr;
        benchmark::DoNotOptimize(value.data.data.get_buffer());
      }
    finish(state, bench);
  }

  void BM_datum_check(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    const std::vector<CORBA::Octet> octets = marshalled(bench.inlineMessage());
    RTC::Timed_cvMat probe;
    for (auto _ : state)
      if (!RTC::checkOctets(octets.data(), octets.size(), true, probe))
        return fail(state, "the frame did not pass the check");
    finish(state, bench);
  }

  void BM_cdr_unmarshal_in_place(benchmark::State& state)
  {
    Bench& bench = benchFor(static_cast<int>(state.range(0)));
    std::vector<CORBA::Octet> octets = marshalled(bench.inlineMessage());
    RTC::Timed_cvMat value;
    for (auto _ : state)
      {
        cdrMemoryStream cdr(octets.data(), octets.size());
        cdr.setByteSwapFlag(true);
        value <<= cdr;
        benchmark::DoNotOptimize(value.data.data.get_buffer());
      }
    finish(state, bench);
  }

  void registerAll()
  {
    typedef void (*Body)(benchmark::State&);
    const std::pair<const char*, Body> bodies[] = {
      {"memcpy", BM_memcpy},
      {"read_shared", BM_read_shared},
      {"read_inline", BM_read_inline},
      {"port_read_shared", BM_port_read_shared},
      {"port_read_inline", BM_port_read_inline},
      {"copy_shared", BM_copy_shared},
      {"open_find_close", BM_open_find_close},
      {"kept_lookup", BM_kept_lookup},
      {"refused_fifo", BM_refused_fifo},
      {"copy_populated", BM_copy_populated},
      {"write_inline", BM_write_inline},
      {"write_shared", BM_write_shared},
      {"pattern_render", BM_pattern_render},
      {"pattern_redraw", BM_pattern_redraw},
      {"datum_check", BM_datum_check},
      {"to_any", BM_to_any},
      {"cdr_marshal", BM_cdr_marshal},
      {"cdr_marshal_copy", BM_cdr_marshal_copy},
      {"datum_copy", BM_datum_copy},
      {"cdr_unmarshal_copy", BM_cdr_unmarshal_copy},
      {"cdr_unmarshal_in_place", BM_cdr_unmarshal_in_place},
    };
    for (const auto& body : bodies)
      for (int i = 0; i < static_cast<int>(sizeof(frameSizes) / sizeof(frameSizes[0])); ++i)
        benchmark::RegisterBenchmark(
          (std::string(body.first) + "/" + sizeLabel(frameSizes[i])).c_str(), body.second)
          ->Arg(i)
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond);
  }
} // namespace

int main(int argc, char** argv)
{
  initOrb();
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ports and segments go before the ORB.
  benches().clear();
  CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
  orb->destroy();
  return 0;
}
