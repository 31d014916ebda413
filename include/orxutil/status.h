/*
 * The status display and the dialog host: how a tool shows its progress,
 * asks its questions and lets the user cancel.
 *
 * The display goes where the status service of the platform layer puts it
 * (ORX_STATUS=terminal|log|headless; by default a terminal line redrawn in
 * place when standard error is a terminal, else a log of changed lines).
 * On a terminal Ctrl-C is the window's close box: the next status call asks
 * "Do you want to cancel?" (without a terminal the interrupt counts as a
 * confirmed cancel).
 *
 * Owner notifications: when a channel is set (StatusSetOwnerChannel, or a
 * file descriptor number in ORX_STATUS_FD), the records a front end used
 * to receive as window messages are written to it: a 32-bit little-endian
 * tag, a 32-bit length and that many bytes. Tag 0x1234 carries the final
 * text at StatusClose ("TITLE - SECOND\r\n  STATUS" and its NUL); tag 0x900
 * (no bytes) says the display was restored.
 */
#ifndef ORXUTIL_STATUS_H
#define ORXUTIL_STATUS_H

#include "orxutil/orxutil.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*StatusCancelCallback)(void);

/* Module instance and owner are kept for the class name and the owner
 * channel; no_wait makes StatusClose never wait. Returns the module. */
ORX_API void *StatusInit(void *module, void *owner, int no_wait);
/* The class name a window of this module registers: "ORXSTATUS" and the
 * letters 'A' + each 4-bit digit of the module's low 16 bits. */
ORX_API const char *StatusClassName(void);
/* 1 when the display exists. The second line is fixed; the status line
 * starts as "Loading...". */
ORX_API int StatusOpen(const char *title, const char *second_line, StatusCancelCallback cancel);
/* The status line (at most 95 bytes, cut on a character boundary); what
 * StatusCheck returns. */
ORX_API int StatusSet(const char *status_line);
/* Non-zero (once) when the display has been closed: a confirmed cancel by
 * its close box or Ctrl-C. */
ORX_API int StatusCheck(void);
ORX_API int StatusMessage(const char *text, uint8_t error);
ORX_API int StatusMessageTitle(const char *text, const char *caption, uint8_t error);
/* 1 for Yes; the status line becomes the question with " Yes." or " No.". */
ORX_API int StatusAsk(const char *question, uint8_t default_no);
/* Asks "Do you want to cancel?" (No the default) unless already
 * cancelled; a Yes calls the cancel callback once. The cancelled flag. */
ORX_API int StatusDoCancel(void);
/* There are no windows: the owner given to StatusInit (or null). */
ORX_API void *StatusGetHWND(void);
/* With `wait` (and no no_wait): the button reads "&Done" and the display
 * waits for the user where it has one. */
ORX_API void StatusClose(int wait);
/* The owner channel: a file descriptor for the records above, or -1. */
ORX_API int StatusSetOwnerChannel(int fd);

/* The dialog host. Instead of a dialog template the tool describes its
 * dialog: a title and controls (an id and a text; id 2 is the Cancel/Done
 * button). ORXDialogInit shows it, runs `work` on a second thread while the
 * calling thread serves the dialog (commands, questions and messages from
 * the work thread), and returns the work's result once the dialog is gone
 * and the work has ended. */
typedef struct ORXDialogControl {
  int32_t id;
  uint32_t kind; /* ORX_DIALOG_TEXT or ORX_DIALOG_BUTTON */
  const char *text;
} ORXDialogControl;
#define ORX_DIALOG_TEXT 0u
#define ORX_DIALOG_BUTTON 1u

typedef struct ORXDialogDescription {
  const char *title;
  const ORXDialogControl *controls;
  uint32_t control_count;
} ORXDialogDescription;

typedef int (*ORXDialogWork)(void *user, void *dialog);
/* 0 destroys the dialog. */
typedef int (*ORXDialogCommand)(void *dialog, int32_t id);
typedef intptr_t (*ORXDialogFilter)(void *dialog, uint32_t message, uintptr_t w, intptr_t l);
typedef void (*ORXDialogTimer)(void *dialog);

/* The dialog the next ORXDialogInit shows (copied). */
ORX_API void ORXDialogDescribe(const ORXDialogDescription *description);
/* The work's result, or 0 when the dialog cannot be made ("Couldn't create
 * window." without a description). A non-zero result closes the dialog by
 * itself; 0 shows "&Done" and "TITLE - Done!" until the user closes it
 * (at once where nobody can: terminal, log). */
ORX_API int ORXDialogInit(void *module, void *owner, void *user, int show_command, int auto_close,
                          ORXDialogWork work, ORXDialogCommand command);
ORX_API ORXDialogFilter ORXDialogSetFilter(ORXDialogFilter filter);
/* The timer callback runs on the dialog's thread every `milliseconds`. */
ORX_API int ORXDialogSetTimer(ORXDialogTimer timer, uint32_t milliseconds);
/* 1 Yes, 0 No, 2 Cancel. Style 32-63: Yes, No and Cancel; style mod 32: 0
 * No is the default, 2 Cancel (where it exists), otherwise Yes. From the
 * work thread the question is shown by the dialog's thread. */
ORX_API int ORXDialogAsk(const char *question, int style);
/* 0 when OK was pressed, 2 otherwise. */
ORX_API int ORXDialogMessage(const char *text, int style);
/* Controls of the dialog (any thread). 1 done, 0 no such control. */
ORX_API int ORXDialogSetText(void *dialog, int32_t id, const char *text);
ORX_API int ORXDialogGetText(void *dialog, int32_t id, char *destination, uint32_t capacity);
ORX_API int ORXDialogEnable(void *dialog, int32_t id, int enable);
/* A command from control `id`, handled on the dialog's thread. */
ORX_API int ORXDialogPost(void *dialog, int32_t id);

#ifdef __cplusplus
}
#endif

#endif /* ORXUTIL_STATUS_H */
