// The serial line of the hard-copy device: the service layer through which commands would reach a
// plotter or printer on a serial port and its replies come back.
//
// This system has no serial port: every operation returns at once and does nothing. Nothing is
// sent, no reply is stored (the caller's buffer stays as it was) and the status word is not
// written. The layer owns nothing. Callers take their fallbacks when no reply comes (the HP-GL
// limits query keeps its stored limits, the error query reads 0).
#ifndef ZOBE_GRAPHICS_HARDCOPY_SERIAL_LINE_H
#define ZOBE_GRAPHICS_HARDCOPY_SERIAL_LINE_H

#include <string>

// Flow control: 2 XON/XOFF, 1 otherwise.
void Set_Com_Flow(int port, int mode);
void Set_Com_Param(int port, int parameter);
void Set_Com_Xon_Xoff(int port, char xon, char xoff);
// One HP-GL command, and one PostScript line (or query).
void Send_Com(int port, const std::string &text, int *status);
void Send_Com_Line(int port, const std::string &text, int *status);
// A reply into reply.
void Receive_Com(int port, std::string *reply, int *status);

#endif
