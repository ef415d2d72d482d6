// The runner's status page: one snapshot and then batched changes over a WebSocket; only the
// rows in view exist in the document, so 10,000 bots cost what a screenful costs.
"use strict";

const ROW_HEIGHT = 24;
let bots = [];
// Row numbers in profile order; the runner's rows follow its folder listing.
let order = [];
let shown = [];
let states = [];
let counts = {};
let clockOffset = 0;
let filterText = "";

const list = document.getElementById("list");
const spacer = document.getElementById("spacer");
const rows = document.getElementById("rows");

function age(since) {
  let s = Math.max(0, Math.floor((Date.now() - clockOffset - since) / 1000));
  if (s < 60) return s + "s";
  let m = Math.floor(s / 60); s %= 60;
  if (m < 60) return m + "m " + s + "s";
  let h = Math.floor(m / 60); m %= 60;
  if (h < 24) return h + "h " + m + "m";
  return Math.floor(h / 24) + "d " + (h % 24) + "h";
}

// A state as words: "not_started" reads "not started".
function stateText(state) {
  return state.replace("_", " ");
}

function matches(bot) {
  if (!filterText) return true;
  if (filterText.startsWith("state:")) return bot.state === filterText.slice(6);
  return bot.profile.toLowerCase().includes(filterText) || bot.status.toLowerCase().includes(filterText)
    || bot.channel.toLowerCase().includes(filterText) || bot.state === filterText;
}

function applyFilter() {
  shown = order.map(i => bots[i]).filter(matches);
  spacer.style.height = shown.length * ROW_HEIGHT + "px";
  document.getElementById("shown").textContent = shown.length === bots.length
    ? bots.length.toLocaleString() + " bots" : shown.length.toLocaleString() + " of " + bots.length.toLocaleString() + " bots";
  render();
}

function cell(text, className) {
  const span = document.createElement("span");
  span.textContent = text;
  if (className) span.className = className;
  return span;
}

function render() {
  const first = Math.max(0, Math.floor(list.scrollTop / ROW_HEIGHT) - 5);
  const last = Math.min(shown.length, first + Math.ceil(list.clientHeight / ROW_HEIGHT) + 10);
  rows.style.transform = "translateY(" + first * ROW_HEIGHT + "px)";
  const fragment = document.createDocumentFragment();
  for (let i = first; i < last; ++i) {
    const bot = shown[i];
    const row = document.createElement("div");
    row.className = "row";
    row.dataset.profile = bot.profile;
    const status = cell(bot.status, "status");
    status.style.color = bot.colour;
    status.title = bot.status;
    row.append(cell(bot.profile, "profile"), status, cell(bot.channel, "channel"),
               cell(stateText(bot.state), "state s-" + bot.state), cell(age(bot.since), "age"));
    fragment.append(row);
  }
  rows.replaceChildren(fragment);
}

function showCounts() {
  const box = document.getElementById("counts");
  const buttons = [["all", bots.length]].concat(states.map(s => [s, counts[s] || 0]));
  box.replaceChildren(...buttons.map(([name, n]) => {
    const button = document.createElement("button");
    button.dataset.state = name;
    button.className = (name === "all" ? !filterText : filterText === "state:" + name) ? "on" : "";
    button.append(stateText(name), Object.assign(document.createElement("b"), { textContent: n.toLocaleString() }));
    button.onclick = () => {
      const input = document.getElementById("filter");
      input.value = name === "all" ? "" : "state:" + name;
      input.dispatchEvent(new Event("input"));
    };
    return button;
  }));
}

// Messages are UTF-8 JSON sent as binary frames, which spares the runner a conversion.
const decoder = new TextDecoder();

function receive(message) {
  const data = JSON.parse(decoder.decode(message.data));
  clockOffset = Date.now() - data.now;
  counts = data.counts;
  if (data.type === "snapshot") {
    states = Object.keys(data.counts);
    bots = data.bots;
    const names = new Intl.Collator(undefined, { numeric: true });
    order = bots.map((bot, i) => i).sort((a, b) => names.compare(bots[a].profile, bots[b].profile));
  } else {
    for (const bot of data.bots) bots[bot.row] = bot;
  }
  showCounts();
  applyFilter();
}

function connectLive() {
  const link = document.getElementById("link");
  const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/live");
  socket.binaryType = "arraybuffer";
  socket.onopen = () => { link.textContent = "live"; link.className = "link"; };
  socket.onmessage = receive;
  socket.onclose = () => {
    link.textContent = "reconnecting…";
    link.className = "link down";
    setTimeout(connectLive, 2000);
  };
}

document.getElementById("filter").addEventListener("input", event => {
  filterText = event.target.value.trim().toLowerCase();
  showCounts();
  applyFilter();
  list.scrollTop = 0;
});
list.addEventListener("scroll", () => requestAnimationFrame(render));
window.addEventListener("resize", render);
setInterval(render, 1000);
connectLive();
