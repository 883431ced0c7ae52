/*
 * Maps command ids to fixed Japanese help wording: helpDetails gives a command's description,
 * keyCommandName a short title. Both are switches over string literals, so the pointers stay valid
 * for the whole program and must not be freed. An id without a case gives nullptr, which a caller
 * has to test before using the text. The two share no state and can be called in any order.
 */
#include "app/helptexts.h"

#include "workspace/commandids.h"

namespace quelfin {

const char* helpDetails(int id) {
    // Adjacent literals are joined with nothing between them, so a sentence can run over several
    // rows and a needed space must stand inside the quotes. Paragraphs are parted by the \n\n
    // written in the text.
    switch (id) {
        case ID_FILE_OPEN:
            return "Shift_JIS のテキスト ファイルを選んで開きます。ファイルの中身は同じフォルダーの"
                   "作業用ファイル ___WORK1.TMP に写され、変換はいつも作業用ファイルに対して"
                   "行われます。元のファイル（ソースファイル）は、保存するまで変わりません。\n\n"
                   "ファイルをウィンドウにドロップしても開けます。変換したテキストをまだ保存して"
                   "いないときは、捨ててよいかを先に尋ねます。\n\n"
                   "大きなファイルでは、開く・変換・保存の進み具合がステータス バーに表示され"
                   "ます。Esc キーか「中止 (Esc)」ボタンで止めると、ファイルもテキストもその操作の"
                   "前のままです。";
        case ID_FILE_SAVE:
            return "変換したテキストをソースファイルに上書きします。新しい内容はまず別のファイルに"
                   "書かれ、書き終わってから置き換わるので、途中で失敗してもソースファイルは"
                   "元のままです。";
        case ID_FILE_SAVE_AS:
            return "変換したテキストを、名前を付けて別のファイルに保存します。同じ名前のファイルが"
                   "あれば尋ねずに置き換えます。作業用ファイルの名前には保存できません。"
                   "このあとの上書き保存も、開いたソースファイルに書きます。";
        case ID_APP_EXIT:
            // This text says unsaved conversions are dropped without asking, while the one for
            // ID_FILE_OPEN promises a question first; a change to either behaviour needs its own
            // text changed.
            return "Quelfin を終わります。作業用ファイルは削除され、各変換の設定とウィンドウの"
                   "位置が保存されます。保存していない変換は尋ねずに捨てられます。";
        case ID_CONV_WIDTH:
            // The examples depend on exact characters: ｶﾞ is two half-width characters and ガ a
            // single full-width one. Unicode compatibility normalization (NFKC) of this source
            // would make both sides of such an example equal.
            return "文字の種類ごとに、全角にするか半角にするかを選びます。「無変換」の種類は"
                   "そのままです。\n\n"
                   "ひらがな→半角カタカナ: 「半角」はひらがなを半角カタカナにし、濁音・半濁音は"
                   " ｶﾞ ﾊﾟ のように濁点・半濁点を別の文字として付けます。「半角濁音なし」は"
                   "濁点・半濁点を付けません（が → ｶ）。\n\n"
                   "カタカナ: 「全角」は半角カタカナを全角にし、後ろの ﾞ ﾟ を前の文字と合わせます"
                   "（ｶﾞ → ガ、ｳﾞ → ヴ）。合わせられないときは ﾞ ﾟ はそのまま残ります。"
                   "「半角」「半角濁音なし」は全角カタカナを半角にします。ヮ ヰ ヱ ヴ ヵ ヶ は"
                   "変わりません。\n\n"
                   "アルファベット、数字、その他（記号）: 全角か半角にそろえます。";
        case ID_CONV_SYMBOL:
            // The opening sentence says seven groups, and the list has seven, ending with ー alone;
            // the number and the list have to change together.
            return "記号を七つの組ごとに全角か半角にそろえます。組は、読点・句点・カンマ・ピリオド"
                   "（、，．。）、引用符（’”‘）、：；・、かっこ（＜＞（）｛｝［］「」）、"
                   "演算の記号（＋－＊／＝）、そのほかの記号（！＃＄％＆￥＾？＠｜￣＿）、"
                   "長音（ー）です。「無変換」の組はそのままです。";
        case ID_CONV_CASE:
            return "英字を、半角も全角も、すべて大文字（Ａ／A）かすべて小文字（ａ／a）にします。"
                   "英字でない文字は変わりません。";
        case ID_CONV_KANA:
            return "全角のカタカナをひらがなに、またはひらがなを全角のカタカナにします。"
                   "半角カタカナとヴ ヵ ヶ は変わりません。";
        case ID_TAB_TO_SPACE:
            // By this rule, at a width of 8 a tab after three ASCII letters becomes 5 spaces, and
            // a tab after one two-byte Shift_JIS character becomes 6.
            return "タブを、次のタブ位置まで空白に置き換えます。タブ位置は「タブ設定」の桁数ごとで"
                   "、"
                   "桁は 1 バイトを 1 桁として行の頭から数えます。";
        case ID_TAB_TO_COMMA:
            return "タブをすべてカンマにします（タブ区切りを CSV に）。";
        case ID_COMMA_TO_TAB:
            return "カンマをすべてタブにします（CSV をタブ区切りに）。";
        case ID_FILE_CRYPT:
            // The 256 in the text means that numbers count modulo 256: 5 and 261 are the same key,
            // and 9999 is the same as 15.
            return "好きなファイルを 0～9999 "
                   "の番号で暗号化（スクランブル）し、同じ番号で復元します。"
                   "開いているファイルとは別のファイルでもかまいません。ファイルの大きさは"
                   "変わりません。\n\n"
                   "番号を間違えて復元すると、警告なしに別の内容になります。番号を忘れないで"
                   "ください。番号の欄は入力中は隠れ、「番号を表示」で確かめられます。Enter キー"
                   "は OK と同じです。\n\n"
                   "これは本当の暗号ではありません。鍵は 256 通りしかなく、256 違う番号は同じ"
                   "結果になります。ちょっと見られないようにするだけの保護です。";
        case ID_VIEW_CONVERTED:
            return "画面に変換後のテキストを表示します。チェックの付いている方が表示中です。";
        case ID_VIEW_SOURCE:
            return "画面に元のソースファイルを表示します。チェックの付いている方が表示中です。";
        case ID_VIEW_TOP:
            return "表示をファイルの先頭に戻します。";
        case ID_VIEW_LAST_LINE:
            return "表示をファイルの最後のページにします。";
        case ID_VIEW_TAB_WIDTH:
            // Quotes the title of the tab-to-space command, whose own text in turn quotes 「タブ設定」;
            // a renamed menu item has to be followed in both.
            return "タブの桁数を選びます。表示のタブ位置と「タブ→スペース」に使われます。";
        case ID_VIEW_TOOLBAR:
            return "ツールバーを表示するか隠します。ツールバーはウィンドウのどの辺にも付けられ、"
                   "離して浮かせることもできます。";
        case ID_VIEW_STATUS_BAR:
            return "ステータス バーを表示するか隠します。右の二つの区画は表示中の最後の行と先頭の行"
                   "の番号です。";
        case ID_HELP_FINDER:
            return "このヘルプを開きます。メニュー項目を選んでいるときやダイアログの中で F1 "
                   "を押すと、"
                   "その項目の説明が開きます。";
        case ID_CONTEXT_HELP:
            return "ヘルプ "
                   "モードにします。続けてメニュー項目やボタンを選ぶと、その説明を表示します。";
        case ID_APP_ABOUT:
            return "Quelfin のバージョンとライセンスを表示します。";
        default:
            return nullptr;
    }
}

const char* keyCommandName(int id) {
    // ID_CONTEXT_HELP is the one id named in both switches; the other ids here have no case in
    // helpDetails, so only their short title is available.
    switch (id) {
        case ID_FILE_NEW:
            // The title speaks of putting the window title back, not of a new document as the id
            // suggests.
            return "タイトルを元に戻す";
        case ID_HELP:
            return "ヘルプ";
        case ID_CONTEXT_HELP:
            return "ヘルプ モード";
        case ID_EDIT_COPY:
            return "コピー";
        case ID_EDIT_PASTE:
            return "貼り付け";
        case ID_EDIT_CUT:
            return "切り取り";
        case ID_EDIT_UNDO:
            return "元に戻す";
        case ID_NEXT_PANE:
            return "次の区画";
        case ID_PREV_PANE:
            return "前の区画";
        default:
            return nullptr;
    }
}

}  // namespace quelfin
