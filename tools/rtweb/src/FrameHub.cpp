#include "detail/FrameHub.h"

#include <opencv2/core.hpp>

#include <omnithread.h>

#include <tuple>

#include "detail/DataTap.h"
#include "detail/Session.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"
#include "rtctl/PortProperties.h"

namespace rtweb
{
  namespace detail
  {
    namespace
    {
      constexpr const char* imageType = "IDL:RTC/Timed_cvMat:1.0";
      // How long the decoding thread waits for data before it looks at its
      // stop flag again.
      constexpr std::chrono::milliseconds arrivalPoll{200};

      bool isMissing(const std::string& problem)
      {
        return problem.rfind("no such object", 0) == 0 || problem.rfind("no port", 0) == 0;
      }
    } // namespace

    bool JpegKind::operator<(const JpegKind& other) const
    {
      return std::tie(quality, width, normalize) <
             std::tie(other.quality, other.width, other.normalize);
    }

    // One watched port: its connection and the thread that turns its data
    // into frames.
    class PortWatch
    {
    public:
      PortWatch(CORBA::ORB_ptr orb, rtctl::ObjectPath path)
        : m_session(orb, path.server), m_path(std::move(path))
      {
      }

      ~PortWatch() { stop(); }

      // Connects on the first call; every later call answers as the first.
      // Returns 200, or the HTTP status of the failure (problem() says it).
      int start()
      {
        std::lock_guard<std::mutex> starting(m_startMutex);
        if (m_startStatus == 0)
          m_startStatus = connect();
        return m_startStatus;
      }

      void addKind(const JpegKind& kind)
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_kinds[kind];
      }

      void removeKind(const JpegKind& kind)
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_kinds[kind] == 0)
          {
            m_kinds.erase(kind);
            m_frames.erase(kind);
          }
      }

      boost::optional<Frame> next(const JpegKind& kind, unsigned long seen,
                                  std::chrono::milliseconds bound)
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto fresh = [&] {
          const auto frame = m_frames.find(kind);
          return frame != m_frames.end() && frame->second.sequence > seen;
        };
        m_arrived.wait_for(lock, bound,
                           [&] { return m_stopping || fresh() || !m_problem.empty(); });
        if (!fresh())
          return boost::none;
        return m_frames[kind];
      }

      std::string problem() const
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_problem;
      }

      // Ends the decoding thread and the connection. The last client and
      // the stopping server may both end a watch: the first joins and
      // disconnects, the other finds it done.
      void stop()
      {
        std::lock_guard<std::mutex> ending(m_startMutex);
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_stopping = true;
        }
        m_arrived.notify_all();
        if (m_decoder.joinable())
          m_decoder.join();
        m_tap.reset();
      }

      // Clients holding the watch; guarded by the hub's lock.
      std::size_t clients = 0;

    private:
      int connect()
      {
        try
          {
            const rtctl::detail::PortClient port = m_session.port(m_path.text());
            RTC::PortProfile_var profile = port.profile();
            const std::string dataType = rtctl::propertyValue(
              rtctl::detail::stringProperties(profile->properties), rtctl::keys::dataType);
            if (dataType != imageType)
              {
                setProblem(m_path.text() + " carries '" + dataType + "', no images");
                return 415;
              }
            m_tap = std::make_unique<rtctl::detail::DataTap>(m_session, port);
            m_decoder = std::thread([this] { decode(); });
            return 200;
          }
        catch (const rtctl::detail::ToolError& failure)
          {
            setProblem(failure.what());
            return isMissing(failure.what()) ? 404 : 502;
          }
      }

      void setProblem(const std::string& problem)
      {
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_problem = problem;
        }
        m_arrived.notify_all();
      }

      bool stopping()
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopping;
      }

      void decode()
      {
        const omni_thread::ensure_self omniThread;
        while (!stopping())
          {
            std::vector<rtctl::detail::Arrival> arrivals = m_tap->take(arrivalPoll);
            if (arrivals.empty())
              continue;
            // Only the newest counts; the others were already old when it came.
            const tools::Result<ReceivedImage> image =
              decodeImageMessage(arrivals.back().cdr, m_reader);
            m_reader.releaseIdleSegments();
            if (!image.ok())
              {
                setProblem(image.error());
                continue;
              }
            try
              {
                publish(image.value());
              }
            catch (const cv::Exception& failure)
              {
                setProblem(std::string("the image cannot be encoded: ") + failure.what());
              }
          }
      }

      // Encodes the image once for each kind asked for, outside the lock.
      void publish(const ReceivedImage& image)
      {
        std::vector<JpegKind> kinds;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          for (const auto& entry : m_kinds)
            kinds.push_back(entry.first);
        }
        std::map<std::string, cv::Mat> pictures; // by normalisation
        std::vector<Frame> frames;
        const unsigned long sequence = ++m_sequence;
        for (const JpegKind& kind : kinds)
          {
            cv::Mat& picture = pictures[kind.normalize];
            if (picture.empty())
              picture = pictureOf(image.pixels, kind.style);
            frames.push_back({sequence,
                              std::make_shared<const std::vector<unsigned char>>(
                                encodeJpeg(picture, kind.quality, kind.width)),
                              image.sec, image.nsec});
          }
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_problem.clear();
          for (std::size_t i = 0; i < kinds.size(); ++i)
            if (m_kinds.count(kinds[i]))
              m_frames[kinds[i]] = frames[i];
        }
        m_arrived.notify_all();
      }

      rtctl::detail::Session m_session;
      const rtctl::ObjectPath m_path;
      // Guards the connection's start and end (remote calls) and the
      // decoding thread's start and join; taken before m_mutex.
      std::mutex m_startMutex;
      int m_startStatus = 0;
      std::unique_ptr<rtctl::detail::DataTap> m_tap;
      // The decoding thread's, for images sent through shared memory.
      USM::ImageReader m_reader;
      std::thread m_decoder;
      unsigned long m_sequence = 0; // decoding thread only
      // Guards the kinds asked for, the frames, the problem and the stop
      // flag; held for no remote call and no encoding.
      mutable std::mutex m_mutex;
      std::condition_variable m_arrived;
      std::map<JpegKind, int> m_kinds; // with their clients
      std::map<JpegKind, Frame> m_frames;
      std::string m_problem;
      bool m_stopping = false;
    };

    Subscription::Subscription(std::shared_ptr<PortWatch> watch, JpegKind kind,
                               std::function<void()> release)
      : m_watch(std::move(watch)), m_kind(std::move(kind)), m_release(std::move(release))
    {
      m_watch->addKind(m_kind);
    }

    Subscription::~Subscription()
    {
      m_watch->removeKind(m_kind);
      m_release();
    }

    boost::optional<Frame> Subscription::next(unsigned long seen, std::chrono::milliseconds bound)
    {
      return m_watch->next(m_kind, seen, bound);
    }

    std::string Subscription::problem() const
    {
      return m_watch->problem();
    }

    FrameHub::FrameHub(CORBA::ORB_ptr orb, std::size_t maxStreams)
      : m_orb(orb), m_maxStreams(maxStreams)
    {
    }

    FrameHub::~FrameHub()
    {
      stop();
    }

    void FrameHub::stop()
    {
      std::map<std::string, std::shared_ptr<PortWatch>> watches;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        watches = m_watches;
      }
      for (auto& entry : watches)
        entry.second->stop();
    }

    SubscribeResult FrameHub::subscribe(const rtctl::ObjectPath& portPath, const JpegKind& kind)
    {
      const std::string key = portPath.text();
      std::shared_ptr<PortWatch> watch;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
          return {nullptr, 503, "the server is shutting down"};
        if (m_subscriptions >= m_maxStreams)
          return {nullptr, 503,
                  "already " + std::to_string(m_maxStreams) +
                    " image streams served (--max-streams)"};
        std::shared_ptr<PortWatch>& known = m_watches[key];
        if (!known)
          known = std::make_shared<PortWatch>(m_orb, portPath);
        watch = known;
        ++watch->clients;
        ++m_subscriptions;
      }
      auto subscription =
        std::make_unique<Subscription>(watch, kind, [this, key, watch] { release(key, watch); });
      const int status = watch->start();
      if (status != 200)
        return {nullptr, status, watch->problem()};
      return {std::move(subscription), 200, {}};
    }

    void FrameHub::release(const std::string& key, const std::shared_ptr<PortWatch>& watch)
    {
      bool last = false;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_subscriptions;
        last = --watch->clients == 0;
        const auto known = m_watches.find(key);
        if (last && known != m_watches.end() && known->second == watch)
          m_watches.erase(known);
      }
      // Disconnecting makes remote calls: outside the hub's lock.
      if (last)
        watch->stop();
    }
  } // namespace detail
} // namespace rtweb
