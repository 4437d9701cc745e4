// The producer every chart PDF names in its information dictionary, raster or vector.
export const PDF_PRODUCER = 'Morvale Tesk';
