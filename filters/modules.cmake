# A carried filter module: a shared object named as the file the program
# writes it to ("dsnet.ax"), built into modules/, exporting only its three
# entry points (the static code inside stays its own, even when loaded into a
# process that has another copy of it).
function(quovanel_filter_module target file_name)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file_name} SUFFIX ".ax")
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()
