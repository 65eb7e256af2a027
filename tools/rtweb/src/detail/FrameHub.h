// The live images of the ports being watched. A port is connected to (a
// connection of subscription "new" from its OutPort to a listener of this
// server) only while at least one client watches it; each of its frames is
// decoded once and encoded once per kind of JPEG asked for (quality, width,
// normalisation), however many clients watch. A client always gets the
// newest frame: one that is slower than the port misses frames, none queue.
#ifndef RTWEB_DETAIL_FRAMEHUB_H
#define RTWEB_DETAIL_FRAMEHUB_H

#include <omniORB4/CORBA.h>

#include <boost/optional.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtctl/Path.h"
#include "rtweb/ImagePicture.h"

namespace rtweb
{
  namespace detail
  {
    struct JpegKind
    {
      int quality = 80;
      int width = 0; // 0: the image's own
      std::string normalize = "off";
      PictureStyle style;

      bool operator<(const JpegKind& other) const;
    };

    struct Frame
    {
      unsigned long sequence = 0; // from 1
      std::shared_ptr<const std::vector<unsigned char>> jpeg;
      unsigned long sec = 0; // the sender's time stamp
      unsigned long nsec = 0;
    };

    class PortWatch;

    // A client's hold on a port's images; its end may end the connection.
    class Subscription
    {
    public:
      Subscription(std::shared_ptr<PortWatch> watch, JpegKind kind, std::function<void()> release);
      ~Subscription();
      Subscription(const Subscription&) = delete;
      Subscription& operator=(const Subscription&) = delete;

      // The newest frame after `seen`, waiting up to `bound`; empty when none
      // came, or the port's images failed (then `problem` says why).
      boost::optional<Frame> next(unsigned long seen, std::chrono::milliseconds bound);
      std::string problem() const;

    private:
      std::shared_ptr<PortWatch> m_watch;
      JpegKind m_kind;
      std::function<void()> m_release;
    };

    struct SubscribeResult
    {
      std::unique_ptr<Subscription> subscription;
      int status = 200; // else the HTTP status of the refusal
      std::string problem;
    };

    class FrameHub
    {
    public:
      FrameHub(CORBA::ORB_ptr orb, std::size_t maxStreams);
      ~FrameHub();
      FrameHub(const FrameHub&) = delete;
      FrameHub& operator=(const FrameHub&) = delete;

      // Watches the port at portPath (resolved before, on a known naming
      // service). Refused with 503 when maxStreams are watched already, 404
      // when the port does not exist, 415 when it carries no images, 502
      // when it cannot be connected to.
      SubscribeResult subscribe(const rtctl::ObjectPath& portPath, const JpegKind& kind);
      // Wakes every waiting client; no new subscription is taken.
      void stop();

    private:
      void release(const std::string& key, const std::shared_ptr<PortWatch>& watch);

      CORBA::ORB_ptr m_orb;
      const std::size_t m_maxStreams;
      // Guards the watches and the count; never held while a watch connects
      // or disconnects.
      std::mutex m_mutex;
      std::map<std::string, std::shared_ptr<PortWatch>> m_watches;
      std::size_t m_subscriptions = 0;
      bool m_stopping = false;
    };
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_FRAMEHUB_H
