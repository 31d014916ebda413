// Message boxes as HTML <dialog> elements (the web back-end's pre-js, after
// web_runtime.js): the box's buttons, the default one focused, Escape as
// Cancel; a promise gives the pressed button's id.
(function (G) {
  'use strict';
  var state = G.state;

  var kButtons = [
    [[1, 'OK']], [[1, 'OK'], [2, 'Cancel']], [[3, 'Abort'], [4, 'Retry'], [5, 'Ignore']],
    [[6, 'Yes'], [7, 'No'], [2, 'Cancel']], [[6, 'Yes'], [7, 'No']], [[4, 'Retry'], [2, 'Cancel']],
  ];

  function messageBox(caption, text, style, preferred) {
    var kind = style & 0xf;
    if (kind > 5) kind = 0;
    var dialog = document.createElement('dialog');
    dialog.className = 'glint-box';
    var head = document.createElement('h2');
    head.textContent = caption;
    var body = document.createElement('p');
    body.textContent = text;
    var row = document.createElement('form');
    row.method = 'dialog';
    dialog.append(head, body, row);
    return new Promise(function (resolve) {
      var answered = false;
      function answer(id) {
        if (answered) return;
        answered = true;
        dialog.close();
        dialog.remove();
        resolve(id);
      }
      kButtons[kind].forEach(function (b) {
        var button = document.createElement('button');
        button.type = 'button';
        button.textContent = b[1];
        button.value = String(b[0]);
        button.addEventListener('click', function () { answer(b[0]); });
        row.appendChild(button);
        if (b[0] === preferred) setTimeout(function () { button.focus(); }, 0);
      });
      // Escape answers as the box's cancel button would, else the default.
      dialog.addEventListener('cancel', function (e) {
        e.preventDefault();
        var ids = kButtons[kind].map(function (b) { return b[0]; });
        answer(ids.indexOf(2) >= 0 ? 2 : preferred);
      });
      document.body.appendChild(dialog);
      dialog.showModal();
      if (state.test) state.test.boxes.push({ caption: caption, text: text });
    });
  }

  G.messageBox = messageBox;
})(GlintWeb);
