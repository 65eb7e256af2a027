// Kept for include lines written against the older header name.
#ifndef RTM_DATAOUTPORT_H
#define RTM_DATAOUTPORT_H

#include <rtm/OutPort.h>

#endif // RTM_DATAOUTPORT_H
