// bench_pull_load: many pull clients against one OutPort, with one push
// receiver alongside. It measures the sender's resident memory before,
// during and after the load and the rate at which the push receiver gets
// data meanwhile.
//
//   bench_pull_load --component URL --pid PID [--clients 20] [--threads 4]
//                   [--seconds 20] [--after 33]
//
// URL names the sending component (corbaname::HOST:PORT#NAME or an IOR);
// its first port is used. PID is the sender's process, whose VmRSS is read
// from /proc. Each client is a process of its own with one pull connection
// on which `threads` threads call get in a tight loop for `seconds`; then
// it disconnects and exits, as clients that leave do. The push receiver is
// an OpenRTM::InPortCdr object of this program connected to the same port.
// Prints one line per phase: "PHASE rss_kb=N peak_kb=N push_hz=F", and the
// clients' gets per second.
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/RTCStub.h>

#include <omniORB4/CORBA.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
  using Clock = std::chrono::steady_clock;

  long residentKb(int pid)
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0)
        return std::atol(line.c_str() + 6);
    return -1;
  }

  // The push receiver: counts what arrives.
  class CountingInPortCdr : public POA_OpenRTM::InPortCdr
  {
  public:
    OpenRTM::PortStatus put(const OpenRTM::CdrData&) override
    {
      ++received;
      return OpenRTM::PORT_OK;
    }
    std::atomic<long> received{0};
  };

  RTC::ConnectorProfile profileFor(RTC::PortService_ptr port, const char* flow)
  {
    RTC::ConnectorProfile profile;
    profile.name = flow;
    profile.connector_id = "";
    profile.ports.length(1);
    profile.ports[0] = RTC::PortService::_duplicate(port);
    const char* entries[][2] = {{"dataport.dataflow_type", flow},
                                {"dataport.interface_type", "corba_cdr"},
                                {"dataport.subscription_type", "flush"}};
    profile.properties.length(3);
    for (CORBA::ULong i = 0; i < 3; ++i)
      {
        profile.properties[i].name = entries[i][0];
        profile.properties[i].value <<= entries[i][1];
      }
    return profile;
  }

  void appendString(RTC::ConnectorProfile& profile, const char* name, const char* value)
  {
    const CORBA::ULong n = profile.properties.length();
    profile.properties.length(n + 1);
    profile.properties[n].name = name;
    profile.properties[n].value <<= value;
  }

  std::string stringEntry(const RTC::ConnectorProfile& profile, const char* name)
  {
    for (CORBA::ULong i = 0; i < profile.properties.length(); ++i)
      {
        const char* text = nullptr;
        if (std::string(profile.properties[i].name) == name &&
            (profile.properties[i].value >>= text))
          return text;
      }
    return "";
  }

  const char* orbOptions[][2] = {
    {"giopMaxMsgSize", "104857600"}, {"maxGIOPConnectionPerServer", "1000"}, {nullptr, nullptr}};

  RTC::PortService_ptr firstPort(CORBA::ORB_ptr orb, const std::string& url)
  {
    CORBA::Object_var obj = orb->string_to_object(url.c_str());
    RTC::RTObject_var component = RTC::RTObject::_narrow(obj);
    RTC::PortServiceList_var ports = component->get_ports();
    return RTC::PortService::_duplicate(ports[0u]);
  }

  struct Options
  {
    std::string component;
    int pid = 0;
    int clients = 20;
    int threads = 4;
    int seconds = 20;
    int after = 33;
  };

  Options parse(int argc, char** argv)
  {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
      {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--component")
          options.component = value;
        else if (flag == "--pid")
          options.pid = std::atoi(value);
        else if (flag == "--clients")
          options.clients = std::atoi(value);
        else if (flag == "--threads")
          options.threads = std::atoi(value);
        else if (flag == "--seconds")
          options.seconds = std::atoi(value);
        else if (flag == "--after")
          options.after = std::atoi(value);
      }
    return options;
  }

  // Samples the sender's memory and the push rate over a window of `seconds`.
  struct Window
  {
    long peakKb = 0;
    long lastKb = 0;
    double pushHz = 0;
  };

  Window watch(const Options& options, const CountingInPortCdr& sink, int seconds)
  {
    Window window;
    const long startCount = sink.received.load();
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds))
      {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        window.lastKb = residentKb(options.pid);
        window.peakKb = std::max(window.peakKb, window.lastKb);
      }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    window.pushHz = (sink.received.load() - startCount) / elapsed;
    return window;
  }

  void report(const char* phase, const Window& window)
  {
    std::cout << phase << " rss_kb=" << window.lastKb << " peak_kb=" << window.peakKb
              << " push_hz=" << window.pushHz << std::endl;
  }

  // One client process: waits for the start byte on `start`, then gets
  // with `threads` threads for `seconds`; writes its count of gets to
  // `result`.
  int runClient(int argc, char** argv, const Options& options, int start, int result)
  {
    char go = 0;
    if (read(start, &go, 1) != 1)
      return 1;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv, "omniORB4", orbOptions);
    RTC::PortService_var port = firstPort(orb, options.component);
    RTC::ConnectorProfile pull = profileFor(port, "pull");
    if (port->connect(pull) != RTC::RTC_OK)
      return 1;
    CORBA::Object_var ref =
      orb->string_to_object(stringEntry(pull, "dataport.corba_cdr.outport_ior").c_str());
    OpenRTM::OutPortCdr_var provider = OpenRTM::OutPortCdr::_narrow(ref);
    std::atomic<bool> running{true};
    std::atomic<long> gets{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < options.threads; ++t)
      threads.emplace_back([&] {
        while (running)
          {
            try
              {
                OpenRTM::CdrData_var data;
                provider->get(data.out());
                ++gets;
              }
            catch (const CORBA::SystemException&)
              {
              }
          }
      });
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    running = false;
    for (std::thread& thread : threads)
      thread.join();
    port->disconnect(pull.connector_id);
    const long count = gets.load();
    const bool written = write(result, &count, sizeof count) == sizeof count;
    orb->destroy();
    return written ? 0 : 1;
  }
} // namespace

int main(int argc, char** argv)
{
  const Options options = parse(argc, argv);
  if (options.component.empty() || options.pid <= 0)
    {
      std::cerr << "usage: bench_pull_load --component URL --pid PID [--clients N] "
                   "[--threads N] [--seconds N] [--after N]"
                << std::endl;
      return 2;
    }
  // The clients are forked before this process starts its ORB.
  int start[2];
  int result[2];
  if (pipe(start) != 0 || pipe(result) != 0)
    return 1;
  std::vector<pid_t> clients;
  for (int i = 0; i < options.clients; ++i)
    {
      const pid_t pid = fork();
      if (pid == 0)
        {
          close(start[1]);
          close(result[0]);
          _exit(runClient(argc, argv, options, start[0], result[1]));
        }
      clients.push_back(pid);
    }
  close(start[0]);
  close(result[1]);

  CORBA::ORB_var orb = CORBA::ORB_init(argc, argv, "omniORB4", orbOptions);
  CORBA::Object_var poaObj = orb->resolve_initial_references("RootPOA");
  PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObj);
  PortableServer::POAManager_var manager = poa->the_POAManager();
  manager->activate();
  RTC::PortService_var port = firstPort(orb, options.component);

  CountingInPortCdr* sink = new CountingInPortCdr();
  PortableServer::ObjectId_var sinkId = poa->activate_object(sink);
  CORBA::Object_var sinkRef = poa->id_to_reference(sinkId);
  CORBA::String_var sinkIor = orb->object_to_string(sinkRef);
  RTC::ConnectorProfile push = profileFor(port, "push");
  appendString(push, "dataport.corba_cdr.inport_ior", sinkIor);
  if (port->connect(push) != RTC::RTC_OK)
    {
      std::cerr << "the push connection was refused" << std::endl;
      return 1;
    }

  report("before", watch(options, *sink, 5));
  const std::string go(clients.size(), 'g');
  if (write(start[1], go.data(), go.size()) != static_cast<ssize_t>(go.size()))
    return 1;
  const Window during = watch(options, *sink, options.seconds);
  long gets = 0;
  for (pid_t client : clients)
    {
      long count = 0;
      if (read(result[0], &count, sizeof count) == sizeof count)
        gets += count;
      waitpid(client, nullptr, 0);
    }
  report("during", during);
  std::cout << "gets_per_s=" << gets / static_cast<double>(options.seconds) << std::endl;

  report("after_1s", watch(options, *sink, 1));
  report("after_5s", watch(options, *sink, 4));
  report("after", watch(options, *sink, std::max(1, options.after - 5)));
  port->disconnect(push.connector_id);
  orb->destroy();
  return 0;
}
