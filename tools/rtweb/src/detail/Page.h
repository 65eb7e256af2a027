// The one page the server serves, built into the program from
// page/index.html: plain HTML, CSS and JavaScript, nothing from elsewhere.
#ifndef RTWEB_DETAIL_PAGE_H
#define RTWEB_DETAIL_PAGE_H

#include <string>

namespace rtweb
{
  namespace detail
  {
    const std::string& pageHtml();
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_PAGE_H
