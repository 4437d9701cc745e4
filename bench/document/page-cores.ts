// Imported ahead of the application by the desktop open bench's page. Pinned to a few cores, the
// desktop's web engine still reports every core of the machine, and the page would share a save
// out to piece workers the pinned cores cannot run side by side. The bench writes the cores it
// has into cores.json beside the page; it is read before the application starts, so at once.
const request = new XMLHttpRequest();
request.open('GET', './cores.json', false);
request.send();
const cores = request.status === 200 ? Number(JSON.parse(request.responseText)) : NaN;
if (Number.isInteger(cores) && cores > 0) {
  Object.defineProperty(navigator, 'hardwareConcurrency', { value: cores, configurable: true });
}
