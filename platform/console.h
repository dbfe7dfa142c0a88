// console.h — for the layer's console programs (tarvex-prep): standard streams that carry
// bytes as they are on every platform, so that a program written to the standard output
// keeps its CR LF line ends and a report its LF ones.
#pragma once

// Puts the standard input, output and error in binary mode where the platform has a text
// mode; does nothing where it has none.
void tvx_binary_streams();
