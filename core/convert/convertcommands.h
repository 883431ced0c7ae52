#pragma once
// The conversion commands of the view: each asks through its options dialog or a yes/no box and
// then runs one line or block pass. Refused, they change nothing.

#include "workspace/shell.h"

namespace quelfin {

void onConvWidth(Shell& shell);   // ID_CONV_WIDTH: width dialog, line pass
void onConvSymbol(Shell& shell);  // ID_CONV_SYMBOL: symbol dialog, line pass
void onConvCase(Shell& shell);    // ID_CONV_CASE: case dialog, line pass recounting the pieces
void onConvKana(Shell& shell);    // ID_CONV_KANA: kana dialog, line pass
void onTabToSpace(Shell& shell);  // ID_TAB_TO_SPACE: yes/no, line pass
void onTabToComma(Shell& shell);  // ID_TAB_TO_COMMA: yes/no, block pass
void onCommaToTab(Shell& shell);  // ID_COMMA_TO_TAB: yes/no, block pass

}  // namespace quelfin
