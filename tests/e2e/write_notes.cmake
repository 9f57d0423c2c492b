# cmake -DDOCS=FOLDER -DCOUNT=N -P write_notes.cmake: writes FOLDER/Note-001.txt
# ... Note-N.txt (three digits), each a line naming itself, for the
# docs_notes variant of the product.
foreach(n RANGE 1 ${COUNT})
    if(n LESS 10)
        set(number 00${n})
    elseif(n LESS 100)
        set(number 0${n})
    else()
        set(number ${n})
    endif()
    file(WRITE ${DOCS}/Note-${number}.txt "Note ${number} of the product\r\n")
endforeach()
