// The page around the servo programmer's core (servoprog.js / servoprog.wasm). The core draws
// nothing itself: it hands over the editor's layout and every control's state as JSON, and the
// page builds the widgets from them and hands a person's changes back.
//
// One call at a time: every call into the core that may wait for the adapter, the clock or the
// person (arrivals and unplugs, the 300 ms poll tick, commands) and every editor change runs in
// one queue, so a poll tick and a command never overlap, as on the desktop's single thread.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const simulate = params.get("simulate");
  const NOTES_KEY = "servoprog.sessionLog";
  const NOTES_LIMIT = 256 * 1024;
  const times = (window.servoprogTimes = { start: performance.now() });

  let core = null;
  let tail = Promise.resolve();
  let pollTimer = 0;
  let pollQueued = false;
  let eventsQueued = false;
  let shiftDown = false;
  let lastYield = 0;
  const pendingSaves = [];
  const controls = new Map();   // name -> { state, element, update }
  const byId = new Map();       // id -> name

  // ---- the queue -------------------------------------------------------------------------
  function serial(task) {
    const run = tail.then(task).catch((error) => {
      console.error(error, error && error.errno, error && error.stack);
      appendLog(String(error && error.message ? error.message : error));
    });
    tail = run;
    return run;
  }
  // A call that may suspend: ccall answers with a promise when it did.
  function call(name, types = [], args = []) {
    return Promise.resolve(core.ccall(name, null, types, args, { async: true }));
  }

  // ---- status log and session notes --------------------------------------------------------
  const log = $("log");
  const progress = $("progress");
  function appendLog(line) {
    log.value = log.value === "" ? line : log.value + "\n" + line;
    log.scrollTop = log.scrollHeight;
    showProgress(line);
  }
  function showProgress(line) {
    const match = /^(\d{1,2})%$/.exec(line);
    progress.hidden = !match;
    if (match)
      $("progressBar").style.width = match[1] + "%";
  }
  function note(line) {
    try {
      let text = (localStorage.getItem(NOTES_KEY) || "") + new Date().toISOString() + " " + line + "\n";
      if (text.length > NOTES_LIMIT)
        text = text.slice(text.indexOf("\n", text.length - NOTES_LIMIT) + 1);
      localStorage.setItem(NOTES_KEY, text);
    } catch (e) {
      // Storage refused (private mode, full): the on-screen log goes on alone.
    }
  }
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // ---- dialogs -------------------------------------------------------------------------------
  function filterEntries(filter) {
    const parts = filter.split("|");
    const entries = [];
    for (let i = 0; i + 1 < parts.length; i += 2)
      entries.push({ caption: parts[i], pattern: parts[i + 1] });
    return entries;
  }
  function fillFilter(select, filter, entry) {
    const entries = filterEntries(filter);
    select.replaceChildren(...entries.map((e, i) => new Option(e.caption, String(i + 1))));
    select.value = String(Math.min(Math.max(entry, 1), entries.length));
    return entries;
  }
  function runDialog(dialog, focus) {
    return new Promise((resolve) => {
      dialog.returnValue = "";
      dialog.addEventListener("close", () => resolve(dialog.returnValue), { once: true });
      dialog.showModal();
      if (focus)
        focus.focus();
    });
  }
  async function chooseOpenFile(filter, entry) {
    const dialog = $("openDialog");
    const select = $("openFilter");
    const input = $("openFile");
    const entries = fillFilter(select, filter, entry);
    const accept = () => {
      const pattern = entries[Number(select.value) - 1].pattern;
      input.accept = pattern.replace(/\*/g, "").split(";").join(",");
    };
    accept();
    select.onchange = accept;
    input.value = "";
    $("openOk").disabled = true;
    input.onchange = () => { $("openOk").disabled = input.files.length === 0; };
    const answer = await runDialog(dialog, input);
    if (answer !== "ok" || input.files.length === 0)
      return null;
    const file = input.files[0];
    const bytes = new Uint8Array(await file.arrayBuffer());
    core.FS.mkdirTree("/open");
    const path = "/open/" + file.name.replace(/[\/\0]/g, "_");
    core.FS.writeFile(path, bytes);
    return { entry: Number(select.value), path: path };
  }
  async function chooseSaveFile(filter, entry) {
    fillFilter($("saveFilter"), filter, entry);
    const name = $("saveName");
    const answer = await runDialog($("saveDialog"), name);
    const chosen = name.value.trim().replace(/[\/\0]/g, "_");
    if (answer !== "ok" || chosen === "")
      return null;
    core.FS.mkdirTree("/save");
    const path = "/save/" + chosen;
    pendingSaves.push(path);
    return path;
  }
  // Saved files go to the browser as downloads once the command has ended.
  function deliverSaves() {
    while (pendingSaves.length) {
      const path = pendingSaves.shift();
      if (!core.FS.analyzePath(path).exists)
        continue;
      download(path.slice("/save/".length), core.FS.readFile(path));
      core.FS.unlink(path);
    }
  }
  async function confirmText(text) {
    $("confirmText").textContent = text;
    return (await runDialog($("confirmDialog"), $("confirmNo"))) === "yes";
  }
  async function showError(text) {
    $("errorText").textContent = text;
    await runDialog($("errorDialog"), $("errorOk"));
  }
  // Lets the browser paint during a long transfer, at most every 30 ms.
  async function repaint() {
    const now = performance.now();
    if (now - lastYield < 30)
      return;
    lastYield = now;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }

  // ---- the editor, built from the core's layout and control states ---------------------------
  function buildLayout(layout) {
    for (const holder of document.querySelectorAll("[data-layout]")) {
      const columns = layout[holder.dataset.layout];
      for (const column of columns) {
        const columnElement = document.createElement("div");
        columnElement.className = "column";
        for (const row of column) {
          const rowElement = document.createElement("div");
          rowElement.className = row.stack ? "row stack" : "row";
          for (const name of row.controls)
            rowElement.appendChild(controls.get(name).element);
          columnElement.appendChild(rowElement);
        }
        holder.appendChild(columnElement);
      }
    }
  }
  function makeControl(state) {
    const id = "c-" + state.name;
    let element, input;
    switch (state.kind) {
      case "track":
      case "tuning":
        element = input = document.createElement("input");
        input.type = "range";
        input.id = id;
        input.addEventListener("input", () => {
          const value = Number(input.value);
          if (state.kind === "track")
            serial(() => core._sp_set_position(state.id, value));
          else
            serial(() => core._sp_enter_value(state.id, value));
        });
        break;
      case "check": {
        element = document.createElement("label");
        element.className = "check";
        input = document.createElement("input");
        input.type = "checkbox";
        input.id = id;
        element.append(input, document.createElement("span"));
        input.addEventListener("change", () => {
          const checked = input.checked ? 1 : 0;
          serial(() => core._sp_set_checked(state.id, checked));
        });
        break;
      }
      case "list":
        element = input = document.createElement("select");
        input.id = id;
        input.addEventListener("change", () => {
          const index = input.selectedIndex;
          serial(() => core._sp_set_index(state.id, index));
        });
        break;
      case "spin": {
        element = document.createElement("span");
        element.className = "spin";
        input = document.createElement("input");
        input.type = "number";
        input.id = id;
        input.inputMode = "decimal";
        const unit = document.createElement("span");
        unit.className = "unit";
        element.append(input, unit);
        input.addEventListener("change", () => {
          const value = Number(input.value);
          if (input.value === "" || !Number.isFinite(value)) {
            update(controls.get(state.name).state);
            return;
          }
          serial(() => core._sp_enter_value(state.id, value));
        });
        break;
      }
      default:
        element = document.createElement("span");
        element.className = state.kind;
        element.id = id;
    }
    const entry = { state, element, input };
    function update(s) {
      entry.state = s;
      switch (s.kind) {
        case "track":
          input.min = s.min; input.max = s.max; input.step = 1;
          input.value = s.position;
          element.hidden = !s.visible;
          break;
        case "tuning":
          input.min = s.min; input.max = s.max; input.step = s.step;
          input.value = s.value;
          break;
        case "check":
          input.checked = s.checked;
          input.disabled = !s.enabled || s.readOnly;
          element.classList.toggle("disabled", input.disabled);
          element.lastChild.textContent = s.text;
          break;
        case "list": {
          const same = input.options.length === s.items.length &&
            s.items.every((item, i) => input.options[i].text === item);
          if (!same)
            input.replaceChildren(...s.items.map((item, i) => new Option(item, String(i))));
          input.selectedIndex = s.index >= 0 && s.index < s.items.length ? s.index : -1;
          break;
        }
        case "spin":
          input.min = s.min; input.max = s.max; input.step = s.step;
          input.value = s.value.toFixed(1);
          input.disabled = !s.enabled;
          element.lastChild.textContent = s.unit;
          break;
        default:
          element.textContent = s.text;
      }
      // A value's caption names its control for assistive technology.
      if (s.caption) {
        input.setAttribute("aria-labelledby", "c-" + s.caption);
      }
    }
    entry.update = update;
    update(state);
    return entry;
  }
  function showControl(state) {
    let entry = controls.get(state.name);
    if (!entry) {
      entry = makeControl(state);
      controls.set(state.name, entry);
      byId.set(state.id, state.name);
    } else {
      entry.update(state);
    }
  }
  // Labels of the spin edits: the level heading of their row and their unit.
  function labelRows() {
    for (const row of document.querySelectorAll(".row:not(.stack)")) {
      const heading = row.querySelector(".heading");
      if (!heading)
        continue;
      for (const spin of row.querySelectorAll(".spin input"))
        spin.setAttribute("aria-label", heading.textContent.trim() + " " +
          (spin.nextSibling.textContent === "S" ? "time, seconds" : "power, percent"));
    }
  }

  // ---- the window around the editor -----------------------------------------------------------
  function showShell(shell) {
    $("page-standard").hidden = shell.page !== "standard";
    $("page-reduced").hidden = shell.page !== "reduced";
    const indicator = $("indicator");
    const slot = document.querySelector("#page-" + shell.picturesPage + " .indicator-slot");
    if (indicator.parentElement !== slot)
      slot.appendChild(indicator);
    indicator.classList.toggle("connected", shell.connected);
    $("indicatorText").textContent = shell.connected ? "Adapter connected" : "No adapter";
    for (const line of document.querySelectorAll("[data-info]"))
      line.textContent = shell[line.dataset.info][Number(line.dataset.field)];
    $("cmdDefault").disabled = !shell.defaultEnabled;
    $("cmdUpf").disabled = !shell.upfEnabled;
    if (times.identified === undefined && [shell.standard[0], shell.reduced[0]].some((name) => /^Servo Name: .+/.test(name))) {
      times.identified = performance.now();
      times.sleptMs = core ? core._sp_slept_ms() : 0;
    }
  }
  function showTuning(show) {
    const dialog = $("tuning");
    if (!show) {
      dialog.close();
      return;
    }
    const box = $("window").getBoundingClientRect();
    dialog.style.left = box.left + 50 + "px";
    dialog.style.top = box.top + 50 + "px";
    if (!dialog.open)
      dialog.show();
    $("tuningOk").focus();
  }

  // ---- poll and events ---------------------------------------------------------------------------
  function setPolling(on) {
    if (on && !pollTimer) {
      pollTimer = setInterval(() => {
        if (pollQueued)
          return;
        pollQueued = true;
        serial(async () => {
          pollQueued = false;
          if (pollTimer)
            await call("sp_poll_tick");
        });
      }, 300);
    } else if (!on && pollTimer) {
      clearInterval(pollTimer);
      pollTimer = 0;
    }
  }
  function processEvents() {
    if (eventsQueued)
      return;
    eventsQueued = true;
    serial(async () => {
      eventsQueued = false;
      await call("sp_process_events");
    });
  }

  // ---- commands ----------------------------------------------------------------------------------
  function setBusy(busy) {
    document.body.classList.toggle("busy", busy);
    $("panel").inert = busy;
    $("connect").disabled = busy || !!simulate;
  }
  function runCommand(command, shift) {
    if (document.body.classList.contains("busy"))
      return;
    setBusy(true);
    serial(async () => {
      try {
        await call("sp_command", ["number", "number"], [command, shift ? 1 : 0]);
        deliverSaves();
      } finally {
        setBusy(false);
      }
      if (command === 6) {
        setPolling(false);
        $("ended").hidden = false;
      }
    });
  }
  document.addEventListener("keydown", (e) => { if (e.key === "Shift") shiftDown = true; });
  document.addEventListener("keyup", (e) => { if (e.key === "Shift") shiftDown = false; });
  window.addEventListener("blur", () => { shiftDown = false; });
  for (const button of document.querySelectorAll(".cmd[data-command]"))
    button.addEventListener("click", (e) => runCommand(Number(button.dataset.command), e.shiftKey || shiftDown));
  $("tuningOk").addEventListener("click", () => showTuning(false));
  $("connect").addEventListener("click", () => {
    // The browser shows its chooser only in answer to this click.
    if (core)
      core._sp_request_device();
  });
  $("downloadLog").addEventListener("click", () => {
    let text = "";
    try { text = localStorage.getItem(NOTES_KEY) || ""; } catch (e) { /* nothing kept */ }
    download("servoprog-session.log", new TextEncoder().encode(text));
  });

  // ---- start ---------------------------------------------------------------------------------------
  const page = {
    appendLog, note, clearLog: () => { log.value = ""; showProgress(""); },
    dropLastLogLine: () => {
      const end = log.value.lastIndexOf("\n");
      log.value = end < 0 ? "" : log.value.slice(0, end);
    },
    logText: () => log.value,
    chooseOpenFile, chooseSaveFile, confirm: confirmText, showError, repaint,
    showControl, showShell, showTuning, setPolling,
  };
  setBusy(true);
  // A fault inside the core ends its program; say so rather than leave a page that looks alive.
  const onAbort = (what) => {
    setPolling(false);
    $("ended").querySelector("p").textContent = "The program stopped after an internal fault (" + what +
      "). Download the log, then reload the page.";
    $("ended").hidden = false;
  };
  createServoprog({ page: page, onHidEvent: processEvents, onAbort: onAbort }).then((module) => {
    core = module;
    times.module = performance.now();
    const result = core.ccall("sp_start", "number", ["string"], [simulate === null ? "" : simulate]);
    times.started = performance.now();
    const layout = JSON.parse(core.UTF8ToString(core._sp_layout()));
    // Adapters present already start arriving now: the page is built while they pace themselves.
    tail = call("sp_process_events");
    buildLayout(layout);
    labelRows();
    times.ready = performance.now();
    setBusy(false);
    $("simBadge").hidden = simulate === null;
    $("connect").disabled = simulate !== null;
    if (result === 1) {
      $("notice").textContent = "This browser offers no WebHID: use Chrome, Edge or Opera on a desktop computer to reach the adapter.";
      $("notice").hidden = false;
      $("connect").disabled = true;
    }
  }, (error) => {
    appendLog("The program could not be loaded: " + error);
  });
})();
