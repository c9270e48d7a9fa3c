# Stops at every instruction of NAMAR's thunk, on the empty-slot path before binding and on
# the jump to the host after it, and prints a backtrace at each. gdb's frame log (on standard
# error) names the unwinder that found each frame: the thunks' frames must come from their
# unwind information, not from gdb's guess at a frame without it, which would be right here
# only because a thunk never moves the stack pointer.
set pagination off
set confirm off
# A container may forbid turning address randomization off; the check does not need it.
set disable-randomization off
break user_code_calling_namar
run
delete
break *NAMARC
continue
# Unbound: the load, the test, the branch, then zel_empty_slot's two zeroings and its return.
set $step = 0
while $step < 6
  echo == backtrace\n
  set debug frame on
  bt
  set debug frame off
  stepi
  set $step = $step + 1
end
continue
# Bound: the load, the test, the branch and the jump to the host's routine.
set $step = 0
while $step < 4
  echo == backtrace\n
  set debug frame on
  bt
  set debug frame off
  stepi
  set $step = $step + 1
end
kill
