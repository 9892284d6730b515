# snake_java_classes(TARGET CLASSES COMMENT SOURCE...): the Java SOURCEs
# compiled for Java 17 with every lint warning into the folder CLASSES, by
# TARGET, which is built with everything.
function(snake_java_classes target classes comment)
  add_custom_command(OUTPUT ${classes}/compiled
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 17 -Xlint:all -d ${classes} ${ARGN}
    COMMAND ${CMAKE_COMMAND} -E touch ${classes}/compiled
    DEPENDS ${ARGN}
    COMMENT "${comment}")
  add_custom_target(${target} ALL DEPENDS ${classes}/compiled)
endfunction()
