// The serial line of the hard-copy device, without a port: every operation does nothing.
//
// Owns nothing; nothing fails. The arguments are left as they came.
#include "graphics/hardcopy/serial_line.h"

void Set_Com_Flow(int, int) {}

void Set_Com_Param(int, int) {}

void Set_Com_Xon_Xoff(int, char, char) {}

void Send_Com(int, const std::string &, int *) {}

void Send_Com_Line(int, const std::string &, int *) {}

void Receive_Com(int, std::string *, int *) {}
