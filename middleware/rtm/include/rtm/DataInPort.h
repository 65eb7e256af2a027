// Kept for include lines written against the older header name.
#ifndef RTM_DATAINPORT_H
#define RTM_DATAINPORT_H

#include <rtm/InPort.h>

#endif // RTM_DATAINPORT_H
