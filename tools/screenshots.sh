#!/usr/bin/env bash
# Starts the desktop program under a virtual X server, opens a sample Shift_JIS file and saves
# screenshots of the main window, each menu and each dialog as PNG files.
#
#   tools/screenshots.sh [output folder]      (default: out/screenshots)
#   BUILD=build-gui tools/screenshots.sh      (the build folder holding quelfin; default: build)
#   APP_LANG=C tools/screenshots.sh           (the program under another locale)
#   WM=none tools/screenshots.sh              (no window manager; default: openbox)
#   DISPLAY_NUMBER=70 tools/screenshots.sh    (that display; default: the first free one)
#   QT_SCALE_FACTOR=2 tools/screenshots.sh    (the program at twice the size)
#
# Needs Xvfb, openbox, xdotool, x11-utils and imagemagick (scripts/install-deps installs them).
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
OUT=$(realpath -m "${1:-out/screenshots}")
DELAY=${DELAY:-0.6}
APP="$BUILD/quelfin"
[ -x "$APP" ] || { echo "screenshots: $APP not found (build it first)" >&2; exit 1; }
mkdir -p "$OUT"
rm -f "$OUT"/*.png

WORK=$(mktemp -d)
XPID=""
WMPID=""
APID=""
LOCKED=""
cleanup() {
    [ -n "$APID" ] && kill "$APID" 2>/dev/null || true
    [ -n "$WMPID" ] && kill "$WMPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    [ -n "$LOCKED" ] && chattr -i "$LOCKED" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'echo "screenshots: failed at line $LINENO" >&2; import -window root "$OUT/failed.png" || true' ERR

# A sample with half-width kana, full-width letters, tabs, a line longer than a piece, and bytes
# that decode to no character.
SAMPLE="$WORK/sample-sjis.txt"  # typed into the file dialogs: ASCII only
{
    printf 'ﾊﾝｶｸ ｶﾀｶﾅ ﾃﾞｽ｡ ＺＥＮＫＡＫＵ ＡＢＣ １２３\r\n'
    printf '全角カタカナとひらがな、漢字：変換前のテキスト\r\n'
    printf '名前\t年齢\t住所\r\n'
    printf '山田\t32\t東京都\r\n'
    printf 'abc\tX (tab after three one-byte characters)\r\n'
    printf 'CSV,形式,の,行\r\n'
    printf 'Ｍｉｘｅｄ Case and ﾊﾝｶｸ！？＃＄％\r\n'
    printf '%0.s長' $(seq 200)
    printf '\r\n'
} | iconv -f UTF-8 -t CP932 >"$SAMPLE"
printf 'bytes without a character: \x80 \xa0 \xfd and a lone lead \x81\r\n' >>"$SAMPLE"
for i in $(seq 1 40); do printf 'line %02d\r\n' "$i" >>"$SAMPLE"; done

export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[WINDOW]\r\nLEFT=20\r\nTOP=20\r\nRIGHT=820\r\nBOTTOM=560\r\n' >"$XDG_CONFIG_HOME/quelfin.ini"

# A folder whose first work file cannot be made (a folder has its name), and a source that
# cannot be overwritten, for the error boxes.
mkdir -p "$WORK/blocked/___WORK1.TMP" "$WORK/locked"
cp "$SAMPLE" "$WORK/blocked/memo.txt"
cp "$SAMPLE" "$WORK/locked/ok.txt"
head -c 3500000 /dev/zero >"$WORK/locked/large.txt"
if [ "$(id -u)" -eq 0 ] && chattr +i "$WORK/locked/ok.txt" 2>/dev/null; then
    LOCKED="$WORK/locked/ok.txt"  # root writes any file a mode forbids, but no immutable one
else
    chmod 444 "$WORK/locked/ok.txt"
fi

# The given display, else the first free one as the server picks it.
if [ -n "${DISPLAY_NUMBER:-}" ]; then
    Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XPID=$!
else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
    XPID=$!
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    DISPLAY_NUMBER=$(head -1 "$WORK/display")
fi
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
WM=${WM:-openbox}
if [ "$WM" != none ]; then
    "$WM" >/dev/null 2>&1 &
    WMPID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
fi

# APP_LANG runs the program under another locale (LANG and LC_ALL) than the script's tools.
env ${APP_LANG:+LANG=$APP_LANG LC_ALL=$APP_LANG} QT_QPA_PLATFORM=xcb "$APP" >"$WORK/quelfin.log" 2>&1 &
APID=$!
WID=$(timeout 15 xdotool search --sync --onlyvisible --name '^Quelfin' | head -1)

shot() {
    sleep "$DELAY"
    import -window root "$OUT/$1.png"
    convert "$OUT/$1.png" -trim +repage "$OUT/$1.png"
    echo "screenshots: $1.png"
}
# A window manager raises and focuses a window on request; without one, focus is all there is.
give_focus() {
    if [ -n "$WMPID" ]; then
        xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
    else
        xdotool windowfocus --sync "$1"
    fi
}
focus_main() {
    give_focus "$WID"
    sleep 0.2
}
key() { xdotool key --clearmodifiers "$@"; }
# Waits for a window whose title matches, and gives it the keyboard.
focus_window() {
    local id
    # A window that goes away during the search makes xdotool fail: search again.
    for _ in 1 2 3; do
        id=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | tail -1) || true
        [ -n "$id" ] && break
    done
    if [ -z "$id" ]; then
        echo "screenshots: no window '$1' (the screen is in failed.png)" >&2
        import -window root "$OUT/failed.png"
        return 1
    fi
    give_focus "$id"
    sleep 0.2
}
# Waits until no visible window has a title that matches.
wait_gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "screenshots: a window '$1' stays open" >&2
    return 1
}
type_path() {
    xdotool type --delay 2 "$1"
    key Return
}

focus_main
shot 01-main-start

key ctrl+o
focus_window '^開く$'
shot 02-open-dialog
type_path "$SAMPLE"
sleep 0.5
focus_main
shot 03-main-sample

menu=4
for m in f e v h; do
    focus_main
    key "alt+$m"
    shot "0$menu-menu-$m"
    key Escape Escape
    menu=$((menu + 1))
done

# The options dialogs, each cancelled.
dialog() {  # name, menu key, item key, title
    focus_main
    key "alt+$2" "$3"
    focus_window "$4"
    shot "$1"
    key Escape
}
dialog 10-width-dialog e c '文字の変換'
dialog 11-symbol-dialog e g '半角記号変換'
dialog 12-case-dialog e u '大文字・小文字'
dialog 13-kana-dialog e h 'カタカナ'
dialog 14-tabwidth-dialog v b 'タブの桁数設定'
dialog 15-about-box h a 'ﾊﾞｰｼﾞｮﾝ情報'

# A yes/no question, answered No.
dialog 16-tab-to-space-question e t 'タブをスペースに変換'

# The scrambling dialogue up to its number dialog, then cancelled.
focus_main
key alt+e a
focus_window 'ファイル暗号化'
shot 17-crypt-question
key Return
focus_window '^開く$'
shot 18-crypt-file-dialog
type_path "$SAMPLE"
focus_window 'ﾌｧｲﾙの暗号化･復元'
shot 19-crypt-dialog
key Escape
focus_window '暗証番号入力なし'
shot 20-crypt-cancelled
key Return

# A conversion: tabs to spaces, answered Yes; then the source page.
focus_main
key alt+e t
focus_window 'タブをスペースに変換'
key Return
focus_main
shot 21-main-converted
key alt+v m
shot 22-main-source
focus_main
key alt+v c
sleep 0.3

# The save question, answered No; help; the end of the run.
focus_main
key ctrl+s
focus_window '上書き保存'
shot 23-save-question
key Escape
focus_main
key F1
focus_window 'ヘルプ'
shot 24-help-window
key Escape
focus_main
key Page_Up
shot 25-main-last-page

# F1 in a dialog: the help at its command, as large as the main window's help.
focus_main
key alt+e c
focus_window '文字の変換'
key F1
focus_window 'ヘルプ'
shot 26-help-from-dialog
key Escape
wait_gone 'ヘルプ'
focus_window '文字の変換'
key Escape
wait_gone '文字の変換'

# Error boxes: a work file that cannot be made, a source that cannot be overwritten. The
# converted text is discarded first.
focus_main
key ctrl+o
focus_window '変換ファイルの処理'
key Return
focus_window '^開く$'
type_path "$WORK/blocked/memo.txt"
focus_window '^Quelfin$'
shot 27-error-work-file
key Return
focus_main
key ctrl+o
focus_window '^開く$'
type_path "$WORK/locked/ok.txt"
sleep 0.5
focus_main
key alt+e t
focus_window 'タブをスペースに変換'
key Return
focus_main
key ctrl+s
focus_window '上書き保存'
key Return
focus_window '^Quelfin$'
shot 28-error-overwrite
key Return

# The file dialog in the source's folder: sizes and dates.
focus_main
key alt+f a
focus_window '名前を付けて保存'
shot 29-save-as-dialog
key Escape

focus_main
key alt+f x
for _ in $(seq 50); do kill -0 "$APID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APID" 2>/dev/null; then
    echo "screenshots: the program did not end" >&2
    exit 1
fi
APID=""
echo "screenshots: profile written at exit:"
iconv -f CP932 -t UTF-8 "$XDG_CONFIG_HOME/quelfin.ini" | sed 's/\r$//; s/^/    /'
echo "screenshots: $(ls "$OUT" | wc -l) files in $OUT"
