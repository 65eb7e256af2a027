/*
 * Chooses how data written to a connection reach the consumer, based on the merged connection
 * properties. createPublisher() returns either PublisherFlush, which calls the consumer in the
 * writer's thread, or a SenderThreadPublisher with settings for its queue, its policies and what
 * wakes it. Ownership of the consumer passes on to the publisher. When the subscription type or
 * the push rate is unusable the result is null, and the consumer is destroyed with the parameter.
 */
#include "detail/Publisher.h"

#include "detail/ConnectorProperties.h"
#include "detail/DataPortKeys.h"
#include "detail/SenderThreadPublisher.h"

#include <cstdlib>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // One put per write, in the writer's thread.
      class PublisherFlush : public Publisher
      {
      public:
        explicit PublisherFlush(std::unique_ptr<InPortCdrConsumer> consumer)
          : m_consumer(std::move(consumer))
        {
        }

        DataPortStatus::Enum write(const CdrDatum& datum) override
        {
          // The status of put() goes straight back to the writer, who waits until the call is
          // finished.
          return m_consumer->put(datum);
        }
        void activate() override {}
        void deactivate() override {}

      private:
        std::unique_ptr<InPortCdrConsumer> m_consumer;
      };

      bool parseNumber(const std::string& text, double& number)
      {
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        // The whole text has to be a number: "10" passes, "10ms" stops at the m and fails. Empty
        // text needs its own test, since strtod() leaves end at the terminator there too.
        return !text.empty() && *end == '\0';
      }

      SenderThreadPublisher::PushPolicy pushPolicy(const coil::Properties& merged, Logger& rtclog)
      {
        typedef SenderThreadPublisher::PushPolicy Policy;
        std::string name = normalized(merged.getProperty(key::pushPolicy));
        if (name.empty() || name == "new")
          return Policy::newest;
        if (name == "all")
          return Policy::all;
        if (name == "fifo")
          return Policy::fifo;
        if (name == "skip")
          return Policy::skip;
        RTC_ERROR(("unknown push policy \"%s\"; using \"new\"", name.c_str()));
        return Policy::newest;
      }

      SenderThreadPublisher::FullPolicy fullPolicy(const coil::Properties& merged)
      {
        typedef SenderThreadPublisher::FullPolicy Policy;
        std::string name = normalized(merged.getProperty("buffer.write.full_policy"));
        if (name == "do_nothing")
          return Policy::doNothing;
        if (name == "block")
          return Policy::block;
        // Other names, and no name at all, give overwrite without a log line, unlike pushPolicy().
        return Policy::overwrite;
      }

      // Queue and policy settings shared by "new" and "periodic".
      SenderThreadPublisher::Settings threadSettings(const coil::Properties& merged, Logger& rtclog)
      {
        SenderThreadPublisher::Settings settings;
        settings.policy = pushPolicy(merged, rtclog);
        double skip = 0;
        // A fraction is cut off, so "2.7" gives 2. Text that fails the test leaves the default of
        // Settings in place.
        if (parseNumber(merged.getProperty(key::skipCount), skip) && skip >= 0)
          settings.skipCount = static_cast<unsigned long>(skip);
        double length = 0;
        // Below 1 the cast would give a queue of length 0, so "0.5" is ignored.
        if (parseNumber(merged.getProperty(key::bufferLength), length) && length >= 1)
          settings.queueLength = static_cast<size_t>(length);
        settings.fullPolicy = fullPolicy(merged);
        return settings;
      }

      // "publisher.push_rate", else "push_rate"; 0 when neither is a
      // positive number.
      double pushRate(const coil::Properties& merged)
      {
        double rate = 0;
        const std::string& primary = merged.getProperty(key::pushRate);
        const std::string& text =
          primary.empty() ? merged.getProperty(key::pushRateShort) : primary;
        // Written as !(rate > 0) so that NaN, which strtod() accepts, is refused too. The short
        // key is consulted only when the primary one is empty, not when it is malformed.
        if (!parseNumber(text, rate) || !(rate > 0))
          return 0;
        return rate;
      }
    } // namespace

    std::unique_ptr<Publisher> createPublisher(const coil::Properties& merged,
                                               std::unique_ptr<InPortCdrConsumer> consumer,
                                               Logger& rtclog)
    {
      std::string type = normalized(merged.getProperty(key::mergedSubscriptionType));
      if (type.empty() || type == value::flush)
        return std::unique_ptr<Publisher>(new PublisherFlush(std::move(consumer)));

      SenderThreadPublisher::Settings settings = threadSettings(merged, rtclog);
      if (type == value::newData)
        {
          settings.wake = SenderThreadPublisher::Wake::onWrite;
        }
      else if (type == value::periodic)
        {
          double rate = pushRate(merged);
          if (rate <= 0)
            {
              RTC_ERROR(("a periodic connection needs a positive publisher.push_rate"));
              return nullptr;
            }
          settings.wake = SenderThreadPublisher::Wake::periodic;
          // A rate of 4 per second gives a period of 0.25 s.
          settings.period = std::chrono::duration<double>(1.0 / rate);
        }
      else
        {
          RTC_ERROR(("unknown subscription type \"%s\"", type.c_str()));
          return nullptr;
        }
      return std::unique_ptr<Publisher>(new SenderThreadPublisher(std::move(consumer), settings));
    }
  } // namespace detail
} // namespace RTC
