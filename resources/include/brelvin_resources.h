/*
 * The C interface of Brelvin's resource libraries.
 *
 * A resource library holds everything the user sees in one language: the
 * strings, the dialog templates, the bitmaps and the icon. The program loads
 * "<package dir><File Prefix>Sarnrc<language code>.so" at start-up and looks
 * items up by numeric id. Every language's library has the same ids.
 *
 * All returned pointers point into the library's read-only data and stay
 * valid until the library is unloaded. All functions are thread-safe.
 * Texts are UTF-8.
 */
#ifndef BRELVIN_RESOURCES_H
#define BRELVIN_RESOURCES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Incremented whenever a structure or function below changes incompatibly. */
#define BRELVIN_RES_ABI_VERSION 1

/* Item kinds, for the enumeration functions. */
enum BrelvinResKind {
    BRELVIN_RES_STRING = 1,
    BRELVIN_RES_DIALOG = 2,
    BRELVIN_RES_BITMAP = 3,
    BRELVIN_RES_ICON = 4
};

/* Control kinds of a dialog template. */
enum BrelvinResControlKind {
    BRELVIN_CTL_STATIC = 1,   /* text label */
    BRELVIN_CTL_EDIT = 2,     /* single-line edit box */
    BRELVIN_CTL_BUTTON = 3,   /* push button */
    BRELVIN_CTL_CHECKBOX = 4, /* check box with its caption */
    BRELVIN_CTL_PROGRESS = 5  /* progress bar */
};

/* Control style bits. */
#define BRELVIN_STYLE_DEFAULT_BUTTON 0x0001u /* the dialog's default button */
#define BRELVIN_STYLE_HIDDEN 0x0002u         /* created invisible */
#define BRELVIN_STYLE_DISABLED 0x0004u       /* created disabled */
#define BRELVIN_STYLE_OWNER_DRAWN 0x0008u    /* painted by the program (skinned) */
#define BRELVIN_STYLE_AUTO_HSCROLL 0x0010u   /* edit box scrolls horizontally */
#define BRELVIN_STYLE_TAB_STOP 0x0020u       /* reachable with the Tab key */
#define BRELVIN_STYLE_BORDER 0x0040u         /* drawn with a border */
#define BRELVIN_STYLE_RIGHT 0x0080u          /* text aligned to the trailing edge */

/* Dialog style bits. */
#define BRELVIN_DIALOG_TITLE_BAR 0x0001u   /* has a title bar */
#define BRELVIN_DIALOG_SYSTEM_MENU 0x0002u /* has a close box / system menu */
#define BRELVIN_DIALOG_MINIMIZE 0x0004u    /* has a minimise box */
#define BRELVIN_DIALOG_MODAL_FRAME 0x0008u /* dialog frame, not resizable */

/* Positions and sizes are in dialog units of the template's font: one
 * horizontal unit is a quarter of the font's average character width, one
 * vertical unit an eighth of its height. */
typedef struct BrelvinResControl {
    int32_t kind;     /* enum BrelvinResControlKind */
    int32_t id;       /* control id (1 = OK, 2 = Cancel) */
    int16_t x, y;     /* top-left corner */
    int16_t cx, cy;   /* width and height */
    uint32_t style;   /* BRELVIN_STYLE_* bits */
    const char* text; /* caption; "" when none */
} BrelvinResControl;

typedef struct BrelvinResDialog {
    int32_t id;
    int16_t cx, cy;        /* client size */
    uint32_t style;        /* BRELVIN_DIALOG_* bits */
    const char* title;     /* "" when the program sets the title */
    const char* font_name; /* template font */
    int32_t font_points;
    int32_t control_count;
    const BrelvinResControl* controls;
} BrelvinResDialog;

/* A picture: top-down rows of 32-bit pixels, bytes in the order red, green,
 * blue, alpha (alpha not premultiplied). */
typedef struct BrelvinResImage {
    int32_t width;
    int32_t height;
    const uint8_t* rgba; /* width * height * 4 bytes */
} BrelvinResImage;

/* BRELVIN_RES_ABI_VERSION of the library. */
uint32_t BrelvinRes_AbiVersion(void);

/* The language code the library was built for ("enus", "zhcn", ...). */
const char* BrelvinRes_LanguageCode(void);

/* Nonzero when the language is written right to left. */
int32_t BrelvinRes_IsRightToLeft(void);

/* A string, or NULL when the id is missing. */
const char* BrelvinRes_String(uint32_t id);

/* A dialog template, or NULL when the id is missing. */
const BrelvinResDialog* BrelvinRes_Dialog(uint32_t id);

/* A bitmap or icon: fills *image and returns 1, or returns 0 when the id is
 * missing (image untouched). Pictures are drawn on first use. */
int32_t BrelvinRes_Bitmap(uint32_t id, BrelvinResImage* image);
int32_t BrelvinRes_Icon(uint32_t id, BrelvinResImage* image);

/* Enumeration: the number of items of a kind and the id of the item at an
 * index (0 when the index is out of range). */
int32_t BrelvinRes_Count(int32_t kind);
uint32_t BrelvinRes_IdAt(int32_t kind, int32_t index);

#ifdef __cplusplus
}
#endif

#endif /* BRELVIN_RESOURCES_H */
