#pragma once
// Every framework class is compiled into each report plug-in under the plug-in's own namespace
// (the compile definition CORVIA_FW_NS), so that two plug-ins loaded into one host process never
// share a class by name (type_info, catch and dynamic_cast match by name across shared objects).

#ifndef CORVIA_FW_NS
#error "CORVIA_FW_NS must name the plug-in's framework namespace (a compile definition)"
#endif

#ifndef CORVIA_FW_OLD_REVISION
#define CORVIA_FW_OLD_REVISION 0
#endif
