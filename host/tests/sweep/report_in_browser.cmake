# The sweep's report.html as a reviewer gets it: the plate's campaign swept, the page opened
# in a headless Chromium with a hook that records script errors and then checks that the
# table holds every case, that a click on a column's head sorts by it, and that every image
# draws. With WINDOWS_ZELHOST, the same sweep by zelhost.exe (under EMULATOR) writes the same
# bytes, given the same gnuplot (under Wine through gnuplot_under_wine).
#   cmake -DZELHOST=<zelhost> -DEMULATOR=<runner> -DCAMPAIGN=<models/plate> -DWORK=<scratch>
#         -DGNUPLOT=<gnuplot> [-DCHROMIUM=<chromium>]
#         [-DLINUX_ZELHOST=<zelhost> -DLINUX_GNUPLOT=<gnuplot>] -P report_in_browser.cmake
cmake_minimum_required(VERSION 3.24)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CAMPAIGN}/campaign.toml ${CAMPAIGN}/model.toml DESTINATION ${WORK})

function(sweep program out gnuplot)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ZELHOST_GNUPLOT=${gnuplot} ${ARGN} ${program}
      sweep campaign.toml --out ${out} -j 2 --quiet
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said TIMEOUT 300)
  # The campaign has cases that violate a requirement: exit status 3, and nothing said.
  if(NOT status EQUAL 3 OR NOT said STREQUAL "")
    message(FATAL_ERROR "zelhost sweep: exit status ${status}, not 3, and it said:\n${said}")
  endif()
endfunction()

sweep(${ZELHOST} run ${GNUPLOT} ${EMULATOR})
file(READ ${WORK}/run/report.html report)
# Self-contained: nothing it would fetch.
if(report MATCHES "(src|href)=\"(https?:|//|file:)" OR report MATCHES "<link")
  message(FATAL_ERROR "report.html refers to something outside itself")
endif()

if(LINUX_ZELHOST)
  if(NOT EXISTS ${LINUX_ZELHOST})
    message(FATAL_ERROR "no ${LINUX_ZELHOST} to compare with: build the linux preset first")
  endif()
  sweep(${LINUX_ZELHOST} linux ${LINUX_GNUPLOT})
  file(READ ${WORK}/linux/report.html linux)
  if(NOT report STREQUAL linux)
    message(FATAL_ERROR "report.html of zelhost.exe differs from Linux zelhost's: ${WORK}/run and ${WORK}/linux")
  endif()
endif()

if(CHROMIUM)
  if(NOT EXISTS ${CHROMIUM})
    message(FATAL_ERROR "no Chromium to open the report in: scripts/ensure-packages installs it")
  endif()
  # The hook goes first in <head>, so that it sees an error of the report's own script.
  string(CONCAT hook [=[<script>
var zelhostErrors = [];
window.addEventListener('error', function (e) { zelhostErrors.push(e.message); });
window.addEventListener('load', function () {
  var out = [];
  var table = document.getElementById('cases');
  var rows = function () { return Array.prototype.slice.call(table.tBodies[0].rows); };
  out.push('rows ' + rows().length);
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var column = heads.findIndex(function (h) { return h.textContent === 'sensors_band'; });
  var values = function () { return rows().map(function (r) { return Number(r.cells[column].textContent); }); };
  var ordered = function (v, up) { return v.every(function (x, i) { return i === 0 || (up ? v[i - 1] <= x : v[i - 1] >= x); }); };
  heads[column].click();
  var up = values();
  heads[column].click();
  var down = values();
  out.push('sorted ' + (ordered(up, true) && !ordered(up, false)) + ' ' + (ordered(down, false) && !ordered(down, true)));
  heads[1].click();
  out.push('first by name ' + rows()[0].cells[1].textContent);
  var images = Array.prototype.slice.call(document.images);
  out.push('images ' + images.filter(function (i) { return i.complete && i.naturalWidth > 0; }).length + ' of ' + images.length);
  out.push('errors [' + zelhostErrors.join('; ') + ']');
  var pre = document.createElement('pre');
  pre.id = 'zelhost-test';
  pre.textContent = out.join('\n');
  document.body.appendChild(pre);
});
</script>]=])
  string(REPLACE "<head>\n" "<head>\n${hook}\n" hooked "${report}")
  file(WRITE ${WORK}/hooked.html "${hooked}")
  execute_process(COMMAND ${CHROMIUM} --headless --no-sandbox --disable-gpu --user-data-dir=${WORK}/chromium
      --no-first-run --dump-dom file://${WORK}/hooked.html
    RESULT_VARIABLE status OUTPUT_VARIABLE dom ERROR_VARIABLE chromium_said TIMEOUT 120)
  string(REGEX MATCH "<pre id=\"zelhost-test\">([^<]*)</pre>" found "${dom}")
  set(expected "rows 24\nsorted true true\nfirst by name cold-42\nimages 25 of 25\nerrors []")
  if(NOT status EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL expected)
    message(FATAL_ERROR "the report in Chromium (exit status ${status}):\n${CMAKE_MATCH_1}\nnot:\n${expected}\n"
      "Chromium said:\n${chromium_said}")
  endif()
endif()
