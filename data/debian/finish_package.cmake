# Run by CPack on the staged files, before they are packed: puts the copyright file in place of
# the licence, adds the changelog and compresses the manual page and the changelog, as Debian's
# policy asks.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_SPARKREC_DEBIAN_DIR}/copyright" "${doc}/copyright")
# The copyright file holds the licence's full text: Debian wants no second copy beside it.
file(REMOVE "${doc}/LICENSE")
file(COPY_FILE "${CPACK_SPARKREC_DEBIAN_DIR}/changelog" "${doc}/changelog")
foreach(file "${doc}/changelog" "${root}/share/man/man1/sparkrec.1")
  # -n: no name or time stamp in the header, so the same files give the same package.
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
