// What other folders may use of the tracker commands: the panel's operations they call.
