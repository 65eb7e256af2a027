// What the server answers: the page, the JSON API and its change feed, the
// live images, the actions.
#ifndef RTWEB_DETAIL_ROUTES_H
#define RTWEB_DETAIL_ROUTES_H

#include <omniORB4/CORBA.h>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "detail/FrameHub.h"
#include "detail/SystemFeed.h"
#include "rtweb/ServerOptions.h"

namespace rtweb
{
  namespace detail
  {
    class TimedSocket;

    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    class Routes
    {
    public:
      Routes(CORBA::ORB_ptr orb, const ServerOptions& options, SystemFeed& feed, FrameHub& hub);

      // Answers the request on socket. False: the connection is to be
      // closed (a stream has ended, or the client asked for it).
      bool answer(const Request& request, TimedSocket& socket);

    private:
      bool answerGet(const std::string& path, const std::string& query, TimedSocket& socket,
                     bool keepAlive);
      bool answerAction(const Request& request, TimedSocket& socket);
      bool answerSystem(TimedSocket& socket, bool keepAlive);
      bool streamEvents(TimedSocket& socket);
      bool answerImage(const std::string& target, const std::string& query, bool stream,
                       TimedSocket& socket, bool keepAlive);
      void streamFrames(Subscription& subscription, TimedSocket& socket);

      CORBA::ORB_ptr m_orb;
      const ServerOptions& m_options;
      SystemFeed& m_feed;
      FrameHub& m_hub;
    };

    // Writes a complete response; false when the client could not take it
    // in time.
    bool respond(TimedSocket& socket, unsigned status, const std::string& contentType,
                 const std::string& body, bool keepAlive);
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_ROUTES_H
